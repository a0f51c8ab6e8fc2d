// Test builds only: a sheet page reduced to what the sheet actions need, at "/sheets/$sheetId"
// under the shell: the header with a tag picker and the More menu, the title field and a real editor over the
// sheet's open document, and the page's keys. Renaming selects the title and is counted. A
// locked sheet not unlocked here shows the locked sheet page instead.
import { createRoute, useParams, type AnyRoute } from '@tanstack/react-router';
import { useEffect, useRef, useState } from 'react';
import { LockedSheetPage } from '../../../../account/locked/LockedSheetPage.tsx';
import { useUnlocked } from '../../../../account/unlocked.ts';
import { defaultEditorLook } from '../../../../editor/sheetEditor.ts';
import { SheetPage } from '../../../../editor/testing/SheetPage.tsx';
import { useEngineOptions } from '../../../../editor/useEngineOptions.ts';
import { openLiveSheet } from '../../../../sync/background/registry.ts';
import { meQuery, sheetQuery } from '../../../../sync/queries.ts';
import type { SheetSession } from '../../../../sync/sheetSession/sheetSession.ts';
import { Button } from '../../../../ui/button.tsx';
import { displayTitle } from '../../../../ui/format.ts';
import { sheetSearch, shellRoute } from '../../../app/routes.tsx';
import { HeaderSpacer, PageHeader } from '../../../shell/PageHeader.tsx';
import { SheetMenu, SheetMoreButton, TagPickerMenu } from '../SheetMenu.tsx';
import { useSheetShortcuts } from '../useSheetShortcuts.ts';

const noop = () => {};

function useOpenSession(sheetId: string, open: boolean): SheetSession | null {
  const user = meQuery().data?.user;
  const [session, setSession] = useState<SheetSession | null>(null);
  useEffect(() => {
    if (!user || !open) return;
    const opened = openLiveSheet(sheetId, user);
    let shown = true;
    void opened.ready.then(() => shown && setSession(opened));
    return () => {
      shown = false;
      setSession(null);
      void opened.close();
    };
  }, [sheetId, user, open]);
  return session;
}

function SheetActionsTestPage() {
  const { sheetId } = useParams({ strict: false }) as { sheetId: string };
  const sheet = sheetQuery(sheetId).data;
  const shut = useUnlocked(sheetId) === false && sheet?.locked === true;
  const session = useOpenSession(sheetId, sheet !== undefined && !shut);
  const options = useEngineOptions(sheet?.currency, sheet?.rates);
  const [renames, setRenames] = useState(0);
  const page = useRef<HTMLDivElement>(null);
  const rename = () => {
    setRenames((count) => count + 1);
    page.current?.querySelector<HTMLInputElement>('input[aria-label="Title"]')?.select();
  };
  useSheetShortcuts(sheet, session?.doc ?? null, rename);
  if (shut) return <LockedSheetPage sheetId={sheetId} title={sheet.title} />;
  return (
    <div ref={page} data-testid="actions-page" className="flex h-full min-h-0 flex-col">
      <PageHeader>
        <span className="font-medium">{sheet ? displayTitle(sheet.title, sheet.createdAt) : ''}</span>
        <HeaderSpacer />
        {sheet && (
          <TagPickerMenu
            sheetId={sheet.id}
            tagIds={sheet.tagIds}
            trigger={
              <Button variant="outline" size="sm">
                Tags
              </Button>
            }
          />
        )}
        {sheet && <SheetMenu sheet={sheet} doc={session?.doc} onRename={rename} trigger={<SheetMoreButton />} />}
      </PageHeader>
      <p data-testid="renames" className="px-4 text-xs">
        {renames}
      </p>
      <div className="min-h-0 flex-1 overflow-y-auto px-4">
        {session && (
          <SheetPage
            doc={session.doc}
            getOptions={options.get}
            version={options.version}
            readOnly={false}
            look={defaultEditorLook}
            onEditor={noop}
            onResult={noop}
          />
        )}
      </div>
    </div>
  );
}

/** Puts the test page at "/sheets/$sheetId" (in place of any page there); call before start-up makes the router. */
export function addSheetActionsTestPage(): void {
  const others = ((shellRoute.children ?? []) as AnyRoute[]).filter(
    (route) => (route.options as { path?: string }).path !== '/sheets/$sheetId',
  );
  const page = createRoute({
    getParentRoute: () => shellRoute,
    path: '/sheets/$sheetId',
    component: SheetActionsTestPage,
    validateSearch: sheetSearch,
  });
  shellRoute.addChildren([...others, page] as never);
}
