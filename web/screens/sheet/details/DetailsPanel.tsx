// The details panel beside a sheet (or in the narrow window's drawer): balances and how to
// settle up when the sheet records payments, else its tags, members and totals per tag; the
// totals per person; and the sheet's own currency, rates and units, which writers change for
// everyone in the sheet. Everything comes from the engine's latest result.
import { useMemo, type ReactNode } from 'react';
import { useEngineOptions } from '../../../editor/useEngineOptions.ts';
import { amountText } from '../../../editor/lineView.ts';
import { setUnitKind, unitKindChoices, unitKindSystem } from '../../../engine/preferences.ts';
import type { CustomRates, SheetResult, SplitSummary } from '../../../engine/types.ts';
import { tagName } from '../../../sync/cache.ts';
import { meQuery, tagsQuery } from '../../../sync/queries.ts';
import type { PresenceUser } from '../../../sync/sheetSession/sheetSession.ts';
import type { Member, SheetListItem, UnitsPreference } from '../../../sync/types.ts';
import { Avatar, type AvatarPerson } from '../../../ui/avatar.tsx';
import { cn } from '../../../ui/cn.ts';
import { FoldSection } from '../../../ui/fold.tsx';
import { Pill } from '../../../ui/labels.tsx';
import { CurrencyPicker, SelectMenu } from '../../../ui/pickers.tsx';
import { Tooltip } from '../../tooltip.tsx';
import { TagPickerMenu } from '../actions/SheetMenu.tsx';
import type { SidePanelEdge } from '../sidePanel.ts';
import { RatesMenu, type RateWriter } from './RatesMenu.tsx';
import { balanceView, findMember, tagSummary } from './summary.ts';

export interface DetailsPanelProps {
  sheet: SheetListItem;
  result: SheetResult | null;
  present: readonly PresenceUser[];
  currency: string;
  customRates: CustomRates;
  /** The panel's width in px; none inside the drawer. */
  width?: number | null;
  edge?: SidePanelEdge | null;
  sheetUnits: UnitsPreference | null;
  myUnits: UnitsPreference;
  onCurrency?: ((code: string) => void) | null;
  onRate?: RateWriter | null;
  onUnits?: ((units: UnitsPreference | null) => void) | null;
}

export const detailsTexts = Object.freeze({
  cannotAdd: 'Can’t add up',
  onlyYou: 'Only you',
  none: 'None',
  useMine: 'Use my units',
  unitsNote: 'Changing a unit sets them for this sheet only.',
});

/** A labelled row: the label in a 112 px muted column, the value after it. */
export function DetailRow({ label, children }: { label: ReactNode; children: ReactNode }) {
  return (
    <div className="flex min-h-[30px] items-center gap-2 px-2 text-[13px]">
      <span className="w-[112px] shrink-0 truncate text-muted-foreground">{label}</span>
      <div className="flex min-w-0 flex-1 items-center">{children}</div>
    </div>
  );
}

/** The member behind an engine name, or a stand-in person with that name. */
function personOf(name: string, members: readonly Member[], myId: string | undefined): AvatarPerson & { name: string } {
  const member = findMember(name, members, myId);
  return member ? { ...member, name: member.name || name } : { name, avatarColor: 0 };
}

const toneClass = { receives: 'text-receives', owes: 'text-owes' } as const;

function Balances({ split, members, myId }: { split: SplitSummary; members: readonly Member[]; myId?: string }) {
  return (
    <FoldSection id="panel.balances" title={`Balances, in ${split.currency} · paid / share`}>
      {split.people.map((person, index) => {
        const who = personOf(person.name, members, myId);
        const balance = balanceView(person.balance);
        return (
          <div key={index} data-slot="balance-row" className="flex h-[42px] items-center gap-2 px-2 text-[13px]">
            <Avatar person={who} size={22} />
            <div className="min-w-0 flex-1">
              <div className="truncate font-medium">{who.name}</div>
              <div className="truncate text-xs text-tertiary">
                {amountText(person.paid)} / {amountText(person.share)}
              </div>
            </div>
            <span
              data-tone={balance.tone ?? undefined}
              className={cn('font-semibold tabular-nums', balance.tone && toneClass[balance.tone])}
            >
              {balance.text}
            </span>
          </div>
        );
      })}
      <div className="flex h-8 items-center border-t px-2 text-[13px] font-semibold">
        <span className="flex-1">Total</span>
        <span className="tabular-nums">
          {amountText(split.total)} <span className="font-normal text-muted-foreground">{split.currency}</span>
        </span>
      </div>
      {split.error && <p className="px-2 pt-1 text-xs text-destructive">{split.error.message}</p>}
    </FoldSection>
  );
}

function SettleUp({ split, members, myId }: { split: SplitSummary; members: readonly Member[]; myId?: string }) {
  const nameOf = (name: string) => findMember(name, members, myId)?.name || name;
  return (
    <FoldSection id="panel.settle" title="Settle up">
      {split.payments.map((payment, index) => (
        <div key={index} data-slot="payment-row" className="flex h-7 items-center gap-2 px-2 text-[13px]">
          <span className="min-w-0 flex-1 truncate">
            {nameOf(payment.from)} → {nameOf(payment.to)}
          </span>
          <span className="font-medium tabular-nums">{amountText(payment.amount)}</span>
        </div>
      ))}
    </FoldSection>
  );
}

function Properties({
  sheet,
  present,
  myId,
}: {
  sheet: SheetListItem;
  present: readonly PresenceUser[];
  myId?: string;
}) {
  const tags = tagsQuery().data;
  const others = sheet.members.filter((member) => member.userId !== myId);
  const here = new Set(present.map((person) => person.id));
  return (
    <FoldSection id="panel.properties" title="Properties">
      <DetailRow label="Tags">
        <TagPickerMenu
          sheetId={sheet.id}
          tagIds={sheet.tagIds}
          trigger={
            <button
              type="button"
              aria-label="Sheet tags"
              className="flex min-w-0 flex-wrap items-center gap-1 rounded-md px-1 py-0.5 text-left outline-none hover:bg-accent focus-visible:ring-[3px] focus-visible:ring-ring/50"
            >
              {sheet.tagIds.length === 0 ? (
                <span className="text-tertiary">{detailsTexts.none}</span>
              ) : (
                sheet.tagIds.map((id) => <Pill key={id}>{tagName(tags, id) ?? ''}</Pill>)
              )}
            </button>
          }
        />
      </DetailRow>
      <DetailRow label="Shared with">
        {others.length === 0 ? (
          <span className="text-tertiary">{detailsTexts.onlyYou}</span>
        ) : (
          <div className="flex min-w-0 flex-wrap items-center gap-2">
            {others.map((member) => (
              <Tooltip key={member.userId} content={here.has(member.userId) ? `${member.name} is here` : member.name}>
                <span data-slot="member" className="flex min-w-0 items-center gap-1.5">
                  <Avatar person={member} size={20} />
                  {others.length < 3 && <span className="truncate">{member.name}</span>}
                </span>
              </Tooltip>
            ))}
          </div>
        )}
      </DetailRow>
    </FoldSection>
  );
}

function ByTag({ result, currency, customRates }: { result: SheetResult; currency: string; customRates: CustomRates }) {
  const options = useEngineOptions(currency, customRates);
  const texts = JSON.stringify(result.tags.map((tag) => [tag.tag, tag.total?.text ?? null, tag.total?.type ?? null]));
  const { get, version } = options;
  // Worked out again only when the totals' texts, the options or the currency change.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const summary = useMemo(() => tagSummary(result.tags, currency, get()), [texts, version, currency, get]);
  if (summary.rows.length === 0) return null;
  return (
    <FoldSection id="panel.tags" title={summary.money ? `By tag, in ${currency}` : 'By tag'}>
      {summary.rows.map((row) => (
        <div key={row.tag} data-slot="tag-row" className="flex h-7 items-center gap-2 px-2 text-[13px]">
          <span className="min-w-0 flex-1 truncate">#{row.tag}</span>
          <span className="tabular-nums">{summary.money ? row.answer.value : row.answer.text}</span>
        </div>
      ))}
      {summary.total && (
        <div className="flex h-8 items-center border-t px-2 text-[13px] font-semibold">
          <span className="flex-1">Total</span>
          <span className="tabular-nums">{summary.total.value}</span>
        </div>
      )}
    </FoldSection>
  );
}

function ByPerson({ result, members, myId }: { result: SheetResult; members: readonly Member[]; myId?: string }) {
  return (
    <FoldSection id="panel.people" title="By person">
      {result.people.map((person, index) => {
        const who = personOf(person.name, members, myId);
        return (
          <div key={index} data-slot="person-row" className="flex h-8 items-center gap-2 px-2 text-[13px]">
            <Avatar person={who} size={20} />
            <span className="min-w-0 flex-1 truncate">{who.name}</span>
            {person.total ? (
              <span className="tabular-nums">{person.total.text}</span>
            ) : (
              <Tooltip content={person.error?.message ?? ''}>
                <span className="text-tertiary">{detailsTexts.cannotAdd}</span>
              </Tooltip>
            )}
          </div>
        );
      })}
    </FoldSection>
  );
}

interface UnitsProps {
  currency: string;
  customRates: CustomRates;
  sheetUnits: UnitsPreference | null;
  myUnits: UnitsPreference;
  onCurrency?: ((code: string) => void) | null;
  onRate?: RateWriter | null;
  onUnits?: ((units: UnitsPreference | null) => void) | null;
}

function Units({ currency, customRates, sheetUnits, myUnits, onCurrency, onRate, onUnits }: UnitsProps) {
  const units = sheetUnits ?? myUnits;
  const action =
    sheetUnits && onUnits ? (
      <button
        type="button"
        onClick={() => onUnits(null)}
        className="shrink-0 rounded-sm px-2 py-1 text-xs text-primary outline-none hover:underline focus-visible:ring-[3px] focus-visible:ring-ring/50"
      >
        {detailsTexts.useMine}
      </button>
    ) : undefined;
  return (
    <FoldSection id="panel.units" title={sheetUnits ? 'Units, this sheet’s own' : 'Units'} action={action}>
      <DetailRow label="Currency">
        {onCurrency ? (
          <CurrencyPicker
            label="Sheet currency"
            value={currency}
            onChange={onCurrency}
            render={(code) => `$ = ${code}`}
            className="h-7"
          />
        ) : (
          <span>$ = {currency}</span>
        )}
      </DetailRow>
      <DetailRow label="Rates">
        <RatesMenu custom={customRates} currency={currency} onRate={onRate} />
      </DetailRow>
      {unitKindChoices().map((choice) => {
        const system = unitKindSystem(units, choice.kind);
        return (
          <DetailRow key={choice.kind} label={choice.label}>
            {onUnits ? (
              <SelectMenu
                label={choice.label}
                value={system}
                options={[
                  { value: 'metric', label: choice.metric },
                  { value: 'imperial', label: choice.imperial },
                ]}
                onChange={(picked) => onUnits(setUnitKind(units, choice.kind, picked))}
                className="h-7"
              />
            ) : (
              <span>{system === 'metric' ? choice.metric : choice.imperial}</span>
            )}
          </DetailRow>
        );
      })}
      {!sheetUnits && onUnits && <p className="px-2 pt-1 text-xs text-tertiary">{detailsTexts.unitsNote}</p>}
    </FoldSection>
  );
}

/** The resize edge at the panel's left border. */
function ResizeEdge({ edge }: { edge: SidePanelEdge }) {
  return (
    <Tooltip content="Drag to resize, double-click to reset" side="left">
      <div
        role="separator"
        aria-orientation="vertical"
        aria-label="Details width"
        className="group/edge absolute inset-y-0 -left-1 z-10 w-2 cursor-col-resize touch-none"
        {...edge}
      >
        <div className="mx-auto h-full w-px bg-transparent group-hover/edge:bg-border group-active/edge:bg-primary/50" />
      </div>
    </Tooltip>
  );
}

export function DetailsPanel(props: DetailsPanelProps) {
  const { sheet, result, present, currency, customRates, width, edge } = props;
  const myId = meQuery().data?.user?.id;
  const split = result?.split ?? null;
  const members = sheet.members;
  const sections = (
    <div className="flex flex-col gap-[22px]">
      {split ? (
        <>
          <Balances split={split} members={members} myId={myId} />
          {split.payments.length > 0 && <SettleUp split={split} members={members} myId={myId} />}
        </>
      ) : (
        <>
          <Properties sheet={sheet} present={present} myId={myId} />
          {result && <ByTag result={result} currency={currency} customRates={customRates} />}
        </>
      )}
      {result && result.people.length > 0 && <ByPerson result={result} members={members} myId={myId} />}
      <Units
        currency={currency}
        customRates={customRates}
        sheetUnits={props.sheetUnits}
        myUnits={props.myUnits}
        onCurrency={props.onCurrency}
        onRate={props.onRate}
        onUnits={props.onUnits}
      />
    </div>
  );
  if (width == null)
    return (
      <aside aria-label="Sheet details" className="overflow-y-auto px-6 pt-1 pb-6">
        {sections}
      </aside>
    );
  return (
    <div className="relative flex h-full shrink-0" style={{ width }}>
      {edge && <ResizeEdge edge={edge} />}
      <aside aria-label="Sheet details" className="min-w-0 flex-1 overflow-y-auto border-l p-5">
        {sections}
      </aside>
    </div>
  );
}
