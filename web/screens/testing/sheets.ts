// Small sheet-list fixtures for the screens' tests.
import type { Member, SheetListItem } from '../../sync/types.ts';

export function member(userId: string, fields: Partial<Member> = {}): Member {
  return {
    userId,
    name: userId,
    username: userId,
    avatarUrl: null,
    avatarColor: null,
    role: 'editor',
    joinedAt: 1,
    ...fields,
  };
}

/** A sheet owned by "me", created, edited and never opened at the given times (1 by default). */
export function sheet(id: string, fields: Partial<SheetListItem> = {}): SheetListItem {
  return {
    id,
    title: id,
    currency: null,
    rates: null,
    preview: '',
    lineCount: 0,
    role: 'owner',
    ownerId: 'me',
    createdAt: 1,
    editedAt: 1,
    editedBy: 'me',
    pinnedAt: null,
    locked: false,
    openedAt: null,
    tagIds: [],
    members: [member('me', { role: 'owner' })],
    ...fields,
  };
}

export const ids = (sheets: readonly { id: string }[]): string[] => sheets.map((each) => each.id);
