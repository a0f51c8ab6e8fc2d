// The Tags page: the user's sheet tags with their sheet counts, and the line tags written in
// the sheets edited in a chosen period, added up across them.
import { Link } from '@tanstack/react-router';
import { HashIcon, PencilIcon, PlusIcon } from 'lucide-react';
import { useMemo, useState, type ReactNode } from 'react';
import { useSheetTexts, type SheetText } from '../../editor/sheetTexts.ts';
import { useEngineOptions } from '../../editor/useEngineOptions.ts';
import type { Answer } from '../../engine/types.ts';
import { sheetsQuery, tagsQuery } from '../../sync/queries.ts';
import type { SheetListItem, Tag } from '../../sync/types.ts';
import { Button } from '../../ui/button.tsx';
import { countText } from '../../ui/format.ts';
import { Pill } from '../../ui/labels.tsx';
import { SelectMenu, type SelectOption } from '../../ui/pickers.tsx';
import { lineTagStats, periodStart, type LineTagStat, type Period } from '../insights.ts';
import { HeaderSpacer, PageHeader } from '../shell/PageHeader.tsx';
import { TagDialog } from './TagDialog.tsx';

export const periodOptions: readonly SelectOption<Period>[] = [
  { value: 'month', label: 'This month' },
  { value: '30d', label: 'Last 30 days' },
  { value: 'all', label: 'All time' },
];

/** The sheets edited in the period (a sheet without an edit time counts as edited at 0). */
export function sheetsInPeriod(sheets: readonly SheetListItem[], period: Period, now = Date.now()): SheetListItem[] {
  const start = periodStart(period, now);
  return sheets.filter((sheet) => (sheet.editedAt || 0) >= start);
}

/** What the line-tag sums depend on of the texts read: each text is one sheet as of one edit. */
function textsKey(texts: readonly SheetText[]): string {
  return JSON.stringify(texts.map(({ sheet }) => [sheet.id, sheet.editedAt, sheet.currency, sheet.rates]));
}

type DialogState = { tag: Tag | null } | null;

const listClass = 'overflow-hidden rounded-[10px] border';
const rowClass = 'flex h-[42px] items-center gap-3 border-b px-3 last:border-b-0';

export function TagsPage() {
  const tags = tagsQuery().data ?? [];
  const sheets = sheetsQuery().data ?? [];
  const [dialog, setDialog] = useState<DialogState>(null);

  return (
    <div className="flex h-full min-h-0 flex-col">
      <PageHeader>
        <h1 className="font-semibold">Tags</h1>
        <HeaderSpacer />
        <Button size="sm" onClick={() => setDialog({ tag: null })}>
          <PlusIcon />
          New sheet tag
        </Button>
      </PageHeader>
      <div data-slot="tags-body" className="@container min-h-0 flex-1 overflow-y-auto">
        <div className="grid grid-cols-1 gap-6 px-4 py-5 text-sm @min-[800px]:grid-cols-2 @min-[800px]:gap-8 @min-[800px]:px-8">
          <SheetTagsSection tags={tags} sheets={sheets} onEdit={(tag) => setDialog({ tag })} />
          <LineTagsSection sheets={sheets} />
        </div>
      </div>
      {dialog && <TagDialog tag={dialog.tag} onClose={() => setDialog(null)} />}
    </div>
  );
}

function Section({ caption, label, children }: { caption: ReactNode; label: string; children: ReactNode }) {
  return (
    <section aria-label={label} className="flex min-w-0 flex-col gap-2">
      {caption}
      {children}
    </section>
  );
}

function SheetTagsSection({
  tags,
  sheets,
  onEdit,
}: {
  tags: Tag[];
  sheets: SheetListItem[];
  onEdit: (tag: Tag) => void;
}) {
  return (
    <Section
      label="Sheet tags"
      caption={<h2 className="text-xs text-tertiary">Sheet tags · group and filter your sheets</h2>}
    >
      <div className={listClass}>
        {tags.length === 0 ? (
          <p className="px-3 py-3 text-muted-foreground">No sheet tags yet. Make one to group your sheets.</p>
        ) : (
          tags.map((tag) => (
            <div key={tag.id} data-slot="sheet-tag-row" className={rowClass}>
              <HashIcon aria-hidden className="size-4 shrink-0 text-tertiary" />
              <Link
                to="/tags/$tagId"
                params={{ tagId: tag.id }}
                className="min-w-0 flex-1 truncate font-medium hover:underline"
              >
                {tag.name}
              </Link>
              <span className="shrink-0 text-muted-foreground">
                {countText(sheets.filter((sheet) => sheet.tagIds.includes(tag.id)).length, 'sheet')}
              </span>
              <Button
                variant="ghost"
                aria-label={`Edit ${tag.name}`}
                className="size-[26px] p-0 text-muted-foreground hover:text-foreground"
                onClick={() => onEdit(tag)}
              >
                <PencilIcon className="size-3.5" />
              </Button>
            </div>
          ))
        )}
      </div>
    </Section>
  );
}

function LineTagsSection({ sheets }: { sheets: SheetListItem[] }) {
  const [period, setPeriod] = useState<Period>('month');
  const inPeriod = useMemo(() => sheetsInPeriod(sheets, period), [sheets, period]);
  const texts = useSheetTexts(inPeriod);
  const options = useEngineOptions();
  const key = textsKey(texts);
  const stats = useMemo(
    () =>
      lineTagStats(
        texts.map(({ sheet, text }) => ({ text, currency: sheet.currency, rates: sheet.rates })),
        options.get(),
      ),
    // The texts by content, the options by version: both are new objects on every draw.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [key, options.version],
  );
  return (
    <Section
      label="Line tags"
      caption={
        <div className="flex items-center justify-between gap-3">
          <h2 className="text-xs text-tertiary">Line tags, all sheets</h2>
          <SelectMenu<Period>
            label="Period"
            value={period}
            options={periodOptions}
            onChange={setPeriod}
            className="h-7"
          />
        </div>
      }
    >
      <div className={listClass}>
        {stats.length === 0 ? (
          <p className="px-3 py-3 text-muted-foreground">
            Write <Pill className="mx-0.5 align-middle">#food</Pill> after a line to add it up across sheets.
          </p>
        ) : (
          stats.map((stat) => <LineTagRow key={stat.tag} stat={stat} />)
        )}
      </div>
    </Section>
  );
}

function TotalText({ total }: { total: Answer | null }) {
  if (!total) return <span className="text-muted-foreground">—</span>;
  return (
    <>
      <span className="font-medium">{total.value}</span>
      {total.unit !== null && <span className="text-muted-foreground"> {total.unit}</span>}
    </>
  );
}

function LineTagRow({ stat }: { stat: LineTagStat }) {
  return (
    <div data-slot="line-tag-row" className={rowClass}>
      <div className="min-w-0 flex-1">
        <Pill>#{stat.tag}</Pill>
      </div>
      <span className="w-20 shrink-0 text-muted-foreground @min-[960px]:w-[120px]">
        {countText(stat.count, 'sheet')}
      </span>
      <span className="w-[120px] shrink-0 truncate text-right @min-[960px]:w-[140px]">
        <TotalText total={stat.total} />
      </span>
    </div>
  );
}
