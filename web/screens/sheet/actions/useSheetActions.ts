// The actions on one sheet that its menus, its context menu and its page's keys share: pin,
// lock, duplicate, version history, copy as text, print, and moving it to the Trash or
// leaving it.
import { useRouter } from '@tanstack/react-router';
import { useMemo } from 'react';
import { isUnlocked, lockAllNow, markUnlocked } from '../../../account/unlocked.ts';
import { ensureLockPin } from '../../../account/pin/setUp.ts';
import { copyToClipboard } from '../../../editor/clipboard.ts';
import { engineOptionsFrom } from '../../../editor/engineOptions.ts';
import { evaluateSheet } from '../../../engine/engine.ts';
import { withSheetSettings } from '../../../engine/preferences.ts';
import type { EngineOptions, Rates, SheetResult } from '../../../engine/types.ts';
import { platform } from '../../../platform/holder.ts';
import type { Platform } from '../../../platform/types.ts';
import { sheetAccess, openDoc } from '../../../sync/background/registry.ts';
import { queryClient, queryOptions } from '../../../sync/cache.ts';
import { lockMutation, pinMutation, runChange } from '../../../sync/changes.ts';
import {
  readBody,
  readCurrency,
  readRates,
  readTitle,
  readUnits,
  type CustomRates,
  type SheetDoc,
} from '../../../sync/doc/sheetDoc.ts';
import { errorMessage } from '../../../sync/errorMessages.ts';
import { addSheet } from '../../../sync/pending.ts';
import type { Me, SheetListItem, UnitsPreference } from '../../../sync/types.ts';
import { displayTitle } from '../../../ui/format.ts';
import { showToast } from '../../../ui/toast.tsx';
import { cachedUser } from '../../actions/cached.ts';
import { leaveSheet, moveToTrash } from '../../actions/sheetActions.ts';
import { makePrintDocument, sheetToText } from '../../exports.ts';

export interface SheetActions {
  togglePin(): void;
  toggleLock(): void;
  duplicate(): Promise<void>;
  history(): void;
  copy(): Promise<void>;
  print(): Promise<void>;
  remove(): void;
}

/** What an action reads of a sheet: its title, text and units, and the currency and rates it answers in. */
export interface SheetReading {
  readonly title: string;
  readonly text: string;
  readonly units: UnitsPreference | null;
  readonly currency: string | null;
  readonly rates: CustomRates | null;
}

export const copiedText = 'Copied as text';
export const printFailedText = 'Couldn’t print the sheet.';

/** The toast after locking a sheet that stays open here. */
export function lockedText(unlockName: string): string {
  return `Locked. It asks for ${unlockName} next time it’s opened.`;
}

/**
 * The sheet as it stands: from the given document, else from the one open in this window,
 * else read in the background (from this device first when it was last edited here).
 */
export async function readSheetNow(sheet: SheetListItem, doc?: SheetDoc | null): Promise<SheetReading> {
  const open = doc ?? openDoc(sheet.id);
  if (open) {
    return {
      title: readTitle(open),
      text: readBody(open),
      units: readUnits(open),
      currency: readCurrency(open) ?? sheet.currency,
      rates: readRates(open),
    };
  }
  const myId = cachedUser()?.id;
  const content = await sheetAccess().readSheet(sheet.id, {
    lines: sheet.lineCount,
    editedHere: !sheet.editedBy || sheet.editedBy === myId,
  });
  return {
    title: content.title,
    text: content.text,
    units: content.units,
    currency: sheet.currency,
    rates: sheet.rates,
  };
}

async function cached<T>(options: { queryKey: readonly unknown[] }): Promise<T | null> {
  try {
    return ((await queryClient.ensureQueryData(options as never)) as T | undefined) ?? null;
  } catch {
    return null;
  }
}

/** The user's engine options now (preferences, the server's rates, "me"), as a sheet screen has them. */
export async function userEngineOptions(): Promise<EngineOptions> {
  const me = await cached<Me>(queryOptions.me());
  const rates = await cached<Rates>(queryOptions.rates());
  return engineOptionsFrom(me?.preference, rates, me?.user?.username);
}

/** The sheet's text evaluated with its currency and rates (not its units), as copy and print show it. */
export async function evaluateForExport(reading: SheetReading): Promise<SheetResult> {
  const options = withSheetSettings(await userEngineOptions(), reading.currency, reading.rates);
  return evaluateSheet(reading.text, { ...options, now: Date.now() });
}

function logged(change: Promise<unknown>): void {
  // The change's own failure handler has put the list back and shown the toast.
  change.catch(() => {});
}

/** The actions on the sheet (none: each does nothing), reading `doc` when it is the sheet's open document. */
export function useSheetActions(sheet: SheetListItem | null | undefined, doc?: SheetDoc | null): SheetActions {
  const router = useRouter();
  return useMemo((): SheetActions => {
    const openSheet = (sheetId: string, search: Record<string, unknown> = {}) =>
      void router.navigate({ to: '/sheets/$sheetId', params: { sheetId }, search } as never);
    if (!sheet) {
      const nothing = async () => {};
      return {
        togglePin() {},
        toggleLock() {},
        duplicate: nothing,
        history() {},
        copy: nothing,
        print: nothing,
        remove() {},
      };
    }
    const { id } = sheet;
    const shownTitle = (reading: SheetReading) => displayTitle(reading.title, sheet.createdAt);
    return {
      togglePin() {
        logged(runChange(pinMutation, { id, value: sheet.pinnedAt === null }));
      },
      toggleLock() {
        if (sheet.locked) {
          // A lock not opened in this run stays: removing it would need the unlock first.
          if (isUnlocked(id)) logged(runChange(lockMutation, { id, value: false }));
          return;
        }
        void ensureLockPin(() => {
          logged(runChange(lockMutation, { id, value: true }));
          markUnlocked(id);
          showToast(lockedText(platform<Platform>().unlockName), {
            action: { label: 'Lock now', run: lockAllNow },
          });
        });
      },
      async duplicate() {
        if (!cachedUser()) return;
        try {
          const reading = await readSheetNow(sheet, doc);
          const name = `${displayTitle(reading.title || sheet.title, sheet.createdAt)} copy`;
          const added = addSheet(name, reading.currency);
          await added;
          await sheetAccess().writeSheet(added.id, name, reading.text, {
            currency: reading.currency,
            rates: reading.rates,
            units: reading.units,
          });
          openSheet(added.id);
        } catch (error) {
          showToast.error(errorMessage(error));
        }
      },
      history() {
        openSheet(id, { panel: 'history' });
      },
      async copy() {
        try {
          const reading = await readSheetNow(sheet, doc);
          const result = await evaluateForExport(reading);
          await copyToClipboard(sheetToText(shownTitle(reading), reading.text, result));
          showToast(copiedText);
        } catch (error) {
          showToast.error(errorMessage(error));
        }
      },
      async print() {
        try {
          const reading = await readSheetNow(sheet, doc);
          const result = await evaluateForExport(reading);
          await platform<Platform>().print(makePrintDocument(shownTitle(reading), reading.text, result));
        } catch (error) {
          showToast.error(printFailedText, { description: errorMessage(error) });
        }
      },
      remove() {
        const here = router.state.location.pathname === `/sheets/${id}`;
        if (sheet.role === 'owner') void moveToTrash(sheet);
        else void leaveSheet(sheet);
        if (here) void router.navigate({ to: '/sheets' });
      },
    };
  }, [router, sheet, doc]);
}
