// The version list's words and groups: who did what in a version, the days the list is cut
// into, and the members behind a version's editors.
import type { Member, Version } from '../../../sync/types.ts';
import { formatDay, formatTime, joinNames } from '../../../ui/format.ts';

/** The members whose user id is among the ids, in the order of the ids; ids without a member are dropped. */
export function membersInOrder<M extends Pick<Member, 'userId'>>(
  ids: readonly unknown[],
  members: readonly M[] | null | undefined,
): M[] {
  const found: M[] = [];
  for (const id of ids) {
    const member = members?.find((each) => each.userId === id);
    if (member) found.push(member);
  }
  return found;
}

export interface VersionAvatar {
  readonly name: string;
  readonly avatarUrl: string | null;
  readonly avatarColor: string | number | null;
}

/** A person named "?" on avatar colour 0, for a version none of whose editors is still a member. */
export const unknownEditor: VersionAvatar = Object.freeze({ name: '?', avatarUrl: null, avatarColor: 0 });

/** The avatars a version's entry shows: its first two editors still in the sheet, else the "?" person. */
export function versionAvatars(
  version: Pick<Version, 'editors'>,
  members: readonly Member[] | null | undefined,
): VersionAvatar[] {
  const editors = membersInOrder(version.editors, members).slice(0, 2);
  return editors.length > 0 ? editors : [unknownEditor];
}

/** "n line" or "n lines". */
function lines(n: number): string {
  return n === 1 ? `${n} line` : `${n} lines`;
}

/**
 * What a version did, after who did it ("Someone" when none of its editors is known):
 * a restore, the sheet's creation, or its lines edited, added and removed.
 */
export function describeVersion(
  version: Version,
  editors: readonly Pick<Member, 'name'>[],
  all: readonly Version[],
  now: number = Date.now(),
): string {
  const names = editors.length > 0 ? joinNames(editors.map((editor) => editor.name)) : 'Someone';
  if (version.reason === 'restore') {
    const restored = all.find((each) => each.id === version.restoredFrom);
    return restored
      ? `${names} restored ${formatDay(restored.createdAt, now)}, ${formatTime(restored.createdAt)}`
      : `${names} restored a version`;
  }
  if (all[all.length - 1]?.id === version.id && version.linesRemoved === 0) return `${names} created the sheet`;

  const edited = Math.min(version.linesAdded, version.linesRemoved);
  const added = version.linesAdded - edited;
  const removed = version.linesRemoved - edited;
  const parts: string[] = [];
  if (edited !== 0) parts.push(`edited ${lines(edited)}`);
  if (added !== 0) parts.push(parts.length === 0 ? `added ${lines(added)}` : `added ${added}`);
  if (removed !== 0) parts.push(parts.length === 0 ? `removed ${lines(removed)}` : `removed ${removed}`);
  return parts.length > 0 ? `${names} ${parts.join(', ')}` : `${names} made no changes`;
}

export interface VersionDay<V> {
  /** "Today", "Yesterday" or the short date. */
  readonly day: string;
  readonly versions: readonly V[];
}

/** The versions under their days, in list order: a day stands where its first version does. */
export function groupVersionsByDay<V extends Pick<Version, 'createdAt'>>(
  versions: readonly V[],
  now: number = Date.now(),
): VersionDay<V>[] {
  const days = new Map<string, V[]>();
  for (const version of versions) {
    const day = formatDay(version.createdAt, now);
    const list = days.get(day);
    if (list) list.push(version);
    else days.set(day, [version]);
  }
  return [...days].map(([day, list]) => ({ day, versions: list }));
}
