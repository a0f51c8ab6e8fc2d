// The screen of "/sheets/$sheetId": the "opened" mark on every change of the sheet id, then
// the locked page while the sheet is locked and not unlocked in this window, else the sheet's
// page (a fresh one for every sheet).
import { useNavigate, useParams, useSearch } from '@tanstack/react-router';
import { useCallback, useEffect, useRef } from 'react';
import { LockedSheetPage } from '../../account/locked/LockedSheetPage.tsx';
import { useUnlocked } from '../../account/unlocked.ts';
import { api } from '../../sync/client.ts';
import { sheetQuery } from '../../sync/queries.ts';
import { displayTitle } from '../../ui/format.ts';
import type { SheetSearch } from './search.ts';
import { SheetPage } from './SheetPage.tsx';

export function SheetRoute() {
  const sheetId = useParams({ strict: false }).sheetId ?? '';
  const search: SheetSearch = useSearch({ strict: false });
  const navigate = useNavigate();
  const item = sheetQuery(sheetId).data;
  const unlocked = useUnlocked(sheetId);

  // Once per sheet id the route shows (a remount for the development checks counts once).
  const marked = useRef<string | null>(null);
  useEffect(() => {
    if (marked.current === sheetId) return;
    marked.current = sheetId;
    api.updateMine(sheetId, { opened: true }).catch(() => {});
  }, [sheetId]);

  const onCloseHistory = useCallback(
    () => void navigate({ to: '/sheets/$sheetId', params: { sheetId }, search: {} }),
    [navigate, sheetId],
  );
  const onRenameStarted = useCallback(
    () =>
      void navigate({
        to: '/sheets/$sheetId',
        params: { sheetId },
        search: (before: Record<string, unknown>) => ({ ...before, rename: undefined }),
        replace: true,
      } as never),
    [navigate, sheetId],
  );

  if (item?.locked && !unlocked)
    return <LockedSheetPage key={sheetId} sheetId={sheetId} title={displayTitle(item.title, item.createdAt)} />;
  return (
    <SheetPage
      key={sheetId}
      sheetId={sheetId}
      history={search.panel === 'history'}
      first={search.first === true}
      rename={search.rename === true}
      onCloseHistory={onCloseHistory}
      onRenameStarted={onRenameStarted}
    />
  );
}
