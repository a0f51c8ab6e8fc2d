// What the header offers in history mode: copy the shown version as a new sheet, restore it
// for everyone (not for a viewer), and close the mode.
import { XIcon } from 'lucide-react';
import { useState } from 'react';
import { queryClient, queryKeys } from '../../../sync/cache.ts';
import { api } from '../../../sync/client.ts';
import { errorMessage } from '../../../sync/errorMessages.ts';
import { sheetQuery } from '../../../sync/queries.ts';
import { Button } from '../../../ui/button.tsx';
import { newId } from '../../../ui/format.ts';
import { showToast } from '../../../ui/toast.tsx';
import { useOpenSheet } from '../../actions/openSheet.ts';
import type { VersionSelection } from './VersionHistoryPanel.tsx';

export interface VersionActionsProps {
  sheetId: string;
  version: VersionSelection | null;
  onDone(): void;
}

export function VersionActions({ sheetId, version, onDone }: VersionActionsProps) {
  const role = sheetQuery(sheetId).data?.role;
  const openSheet = useOpenSheet();
  const [copying, setCopying] = useState(false);
  const [restoring, setRestoring] = useState(false);

  async function copy(): Promise<void> {
    if (!version) return;
    setCopying(true);
    try {
      const id = newId();
      await api.copyVersion(sheetId, version.version.id, id);
      void queryClient.invalidateQueries({ queryKey: queryKeys.sheets });
      openSheet(id);
    } catch (error) {
      showToast.error(errorMessage(error));
    } finally {
      setCopying(false);
    }
  }

  async function restore(): Promise<void> {
    if (!version) return;
    setRestoring(true);
    try {
      await api.restoreVersion(sheetId, version.version.id);
      showToast('Version restored', {
        description: 'Everyone in the sheet sees it now. The history keeps the one before.',
      });
      void queryClient.invalidateQueries({ queryKey: queryKeys.versions(sheetId) });
      onDone();
    } catch (error) {
      showToast.error(errorMessage(error));
    } finally {
      setRestoring(false);
    }
  }

  return (
    <>
      <Button variant="outline" size="sm" disabled={!version || copying} onClick={() => void copy()}>
        Copy as new sheet
      </Button>
      {role !== 'viewer' && (
        <Button size="sm" disabled={!version || restoring} onClick={() => void restore()}>
          Restore this version
        </Button>
      )}
    </>
  );
}

export interface VersionHeaderButtonsProps {
  sheetId: string;
  version: VersionSelection | null;
  onDone(): void;
}

/** The header's buttons in history mode: the version's actions, then "Close version history". */
export function VersionHeaderButtons({ sheetId, version, onDone }: VersionHeaderButtonsProps) {
  return (
    <div className="flex items-center gap-2">
      <VersionActions sheetId={sheetId} version={version} onDone={onDone} />
      <Button
        variant="ghost"
        className="size-7 text-muted-foreground hover:text-foreground"
        aria-label="Close version history"
        onClick={onDone}
      >
        <XIcon className="size-4" />
      </Button>
    </div>
  );
}
