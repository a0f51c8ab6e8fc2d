// "Share as image": a card summing the sheet up (its title, the lines with answers, the
// total and the settle-up payments) in fixed colours of its own, light or dark, turned into a
// PNG that is copied to the clipboard or saved as a file.
import { CopyIcon, DownloadIcon } from 'lucide-react';
import { useMemo, useRef, useState } from 'react';
import { useEngineOptions } from '../../../editor/useEngineOptions.ts';
import { amountText } from '../../../editor/lineView.ts';
import { evaluateSheet } from '../../../engine/engine.ts';
import type { SheetResult } from '../../../engine/types.ts';
import { platform } from '../../../platform/holder.ts';
import type { ExportKind, Platform } from '../../../platform/types.ts';
import { readBody, readCurrency, readRates, readTitle, type SheetDoc } from '../../../sync/doc/sheetDoc.ts';
import { meQuery, ratesQuery } from '../../../sync/queries.ts';
import type { SheetListItem } from '../../../sync/types.ts';
import { Button } from '../../../ui/button.tsx';
import { Dialog, DialogContent, DialogDescription, DialogTitle } from '../../../ui/dialog.tsx';
import { displayTitle } from '../../../ui/format.ts';
import { Caption } from '../../../ui/labels.tsx';
import { SelectMenu, type SelectMenuProps, type SelectOption } from '../../../ui/pickers.tsx';
import { showToast } from '../../../ui/toast.tsx';
import { ShareCard, type ShareCardProps } from './ShareCard.tsx';
import { renderFramePng } from './sharePng.ts';
import { shareImageBackgrounds, shareImageFileName, shareRows, type ShareCardTheme } from './shareImage.ts';

export type ShareInclude = 'all' | 'settle';

/** The save dialog's file type of the share image. */
export const pngKind: ExportKind = { name: 'PNG image', extension: 'png' };

export const copyFailedText = 'Couldn’t copy the image. Try Save as PNG.';
export const saveFailedText = 'Couldn’t save the image.';

export interface ShareImageDialogProps {
  sheet: SheetListItem;
  doc: SheetDoc;
  result: SheetResult | null;
  onClose(): void;
}

/** What the card shows of the sheet: built from the document, the page's result (else one of its own) and the user. */
function useCard(sheet: SheetListItem, doc: SheetDoc, result: SheetResult | null, include: ShareInclude) {
  const me = meQuery().data;
  const rates = ratesQuery().data;
  const docCurrency = readCurrency(doc);
  const docRates = readRates(doc);
  const options = useEngineOptions(docCurrency ?? sheet.currency, docRates);
  const title = displayTitle(readTitle(doc) || sheet.title, sheet.createdAt);
  const text = readBody(doc);
  const { version } = options;
  const shown = useMemo(
    () => result ?? evaluateSheet(text, options.get()),
    // The options' version stands for every option that changes answers.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [result, text, version],
  );
  const card: Omit<ShareCardProps, 'theme'> = {
    title,
    include,
    memberCount: sheet.members.length,
    currency: shown.split?.currency ?? options.get().currency,
    ratesFetchedAt: rates?.fetchedAt ?? null,
    ...shareRows(text, shown),
    split: shown.split
      ? {
          total: amountText(shown.split.total),
          payments: shown.split.payments.map((payment) => ({
            from: payment.from,
            to: payment.to,
            amount: amountText(payment.amount),
          })),
        }
      : null,
    members: sheet.members,
    myName: me?.user.name ?? null,
  };
  return card;
}

const includeOptions: readonly SelectOption<ShareInclude>[] = [
  { value: 'all', label: 'Everything' },
  { value: 'settle', label: 'Settle up' },
];
const themeOptions: readonly SelectOption<ShareCardTheme>[] = [
  { value: 'light', label: 'Light' },
  { value: 'dark', label: 'Dark' },
];

/** A caption over its picker. */
function Choice<T extends string>(props: SelectMenuProps<T>) {
  return (
    <div className="flex flex-col gap-1.5">
      <Caption>{props.label}</Caption>
      <SelectMenu {...props} />
    </div>
  );
}

export function ShareImageDialog({ sheet, doc, result, onClose }: ShareImageDialogProps) {
  const [include, setInclude] = useState<ShareInclude>('all');
  const [theme, setTheme] = useState<ShareCardTheme>('light');
  const frame = useRef<HTMLDivElement>(null);
  const card = useCard(sheet, doc, result, include);

  /** The frame as a PNG, or null when it is not on screen. */
  const render = async (): Promise<Blob | null> => {
    const node = frame.current;
    return node ? renderFramePng(node, shareImageBackgrounds[theme]) : null;
  };

  async function copyImage(): Promise<void> {
    try {
      const png = await render();
      if (!png) return;
      await platform<Platform>().copyImage(png);
      showToast('Image copied');
    } catch {
      showToast.error(copyFailedText);
    }
  }

  async function saveImage(): Promise<void> {
    try {
      const png = await render();
      if (!png) return;
      const files = platform<Platform>().files;
      const path = await files.pick(shareImageFileName(card.title), pngKind);
      if (!path) return;
      await files.write(path, new Uint8Array(await png.arrayBuffer()));
      showToast('Saved', { description: path.slice(path.lastIndexOf('/') + 1) });
    } catch {
      showToast.error(saveFailedText);
    }
  }

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent showCloseButton={false} className="flex max-w-[680px] gap-0 overflow-hidden p-0">
        <div className="flex min-w-0 flex-1 items-center justify-center bg-sidebar p-8">
          <ShareCard ref={frame} theme={theme} {...card} />
        </div>
        <div className="flex w-[240px] shrink-0 flex-col gap-4 p-5">
          <DialogTitle className="text-sm font-semibold">Share as image</DialogTitle>
          <DialogDescription className="sr-only">A picture of the sheet to copy or save.</DialogDescription>
          <Choice<ShareInclude> label="Include" value={include} onChange={setInclude} options={includeOptions} />
          <Choice<ShareCardTheme> label="Theme" value={theme} onChange={setTheme} options={themeOptions} />
          <div className="flex-1" />
          <Button onClick={() => void copyImage()}>
            <CopyIcon />
            Copy image
          </Button>
          <Button variant="outline" onClick={() => void saveImage()}>
            <DownloadIcon />
            Save as PNG
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}
