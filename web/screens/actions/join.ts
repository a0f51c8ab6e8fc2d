// Offering to join the sheet behind a share link, and joining it.
import { api } from '../../sync/client.ts';
import { queryClient, queryKeys } from '../../sync/cache.ts';
import { errorMessage } from '../../sync/errorMessages.ts';
import type { LinkPreview } from '../../sync/types.ts';
import { countText, displayTitle } from '../../ui/format.ts';
import { endless, showToast } from '../../ui/toast.tsx';

/** What opens the joined sheet (the shell goes to "/sheets/<id>"). */
export type OpenJoined = (sheetId: string) => void;

/** "Join “Trip”?" */
export function joinTitle(preview: Pick<LinkPreview, 'title' | 'createdAt'>): string {
  return `Join “${displayTitle(preview.title, preview.createdAt)}”?`;
}

/** The owner's name, "Someone" when it is empty. */
export function linkOwner(preview: Pick<LinkPreview, 'owner'>): string {
  return preview.owner?.name?.trim() || 'Someone';
}

/** "1 person", "3 people". */
export function linkMembers(preview: Pick<LinkPreview, 'memberCount'>): string {
  return countText(preview.memberCount, 'person', 'people');
}

/** Looks the link up and offers to join its sheet in a toast that stays until dismissed. */
export async function offerJoin(code: string, open: OpenJoined): Promise<void> {
  let preview: LinkPreview;
  try {
    preview = await api.link(code);
  } catch (error) {
    showToast.error(errorMessage(error));
    return;
  }
  showToast(joinTitle(preview), {
    description: `${linkOwner(preview)} shared it · ${linkMembers(preview)}`,
    duration: endless,
    action: { label: 'Join', run: () => void joinByLink(code, open) },
  });
}

/** Joins the sheet, waits for the sheet list fetched again (so the sheet is there), then opens it. */
export async function joinByLink(code: string, open: OpenJoined): Promise<void> {
  try {
    const { sheetId } = await api.join(code);
    await queryClient.invalidateQueries({ queryKey: queryKeys.sheets, exact: true, refetchType: 'all' });
    open(sheetId);
  } catch (error) {
    showToast.error(errorMessage(error));
  }
}
