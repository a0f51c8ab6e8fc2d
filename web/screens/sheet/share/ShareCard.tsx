// The share image's card in its frame: the part turned into the PNG. Its colours are the
// card's own (`shareCardPalettes`), never the app's theme, so it is drawn with inline styles.
import type { CSSProperties, Ref } from 'react';
import type { Member } from '../../../sync/types.ts';
import { appIcon } from '../../appIcon.ts';
import {
  displayNameFor,
  noSettleText,
  shareCardCaption,
  shareCardPalettes,
  shareImageBackgrounds,
  type ShareCardTheme,
} from './shareCardLook.ts';
import type { ShareRow } from './shareImage.ts';

export interface ShareCardProps {
  ref?: Ref<HTMLDivElement>;
  theme: ShareCardTheme;
  include: 'all' | 'settle';
  title: string;
  memberCount: number;
  /** The split's currency, else the options'. */
  currency: string;
  /** When the server's rates were fetched; none before they load. */
  ratesFetchedAt: number | null;
  rows: readonly ShareRow[];
  total: string | null;
  /** The settle-up: the total and the payments as amounts without their code; none without a split. */
  split: { total: string; payments: readonly { from: string; to: string; amount: string }[] } | null;
  members: readonly Pick<Member, 'name' | 'username'>[];
  myName: string | null;
}

const row: CSSProperties = { display: 'flex', alignItems: 'center', gap: 8 };
const truncated: CSSProperties = {
  minWidth: 0,
  flex: 1,
  overflow: 'hidden',
  textOverflow: 'ellipsis',
  whiteSpace: 'nowrap',
};

export function ShareCard(props: ShareCardProps) {
  const { ref, theme, include, title, rows, total, split, members, myName } = props;
  const colours = shareCardPalettes[theme];
  const name = (word: string) => displayNameFor(word, members, myName);
  const totalText = split ? split.total : total;
  return (
    <div
      ref={ref}
      data-slot="share-frame"
      style={{ width: 320, boxSizing: 'border-box', padding: 12, background: shareImageBackgrounds[theme] }}
    >
      <div
        data-slot="share-card"
        style={{
          display: 'flex',
          flexDirection: 'column',
          borderRadius: 12,
          padding: 16,
          fontSize: 12,
          lineHeight: 1.35,
          fontVariantNumeric: 'tabular-nums',
          background: colours.page,
          color: colours.text,
          boxShadow: `0 0 0 1px ${colours.border}`,
        }}
      >
        <div style={{ fontSize: 16, fontWeight: 600, letterSpacing: '-0.01em', overflowWrap: 'anywhere' }}>{title}</div>
        <div style={{ fontSize: 11, color: colours.secondary, marginBottom: 12 }}>
          {shareCardCaption(props.memberCount, props.currency, props.ratesFetchedAt)}
        </div>
        {include === 'all' && (
          <>
            <div style={{ height: 1, background: colours.border }} />
            {rows.map((share, index) => (
              <div key={index} style={{ ...row, height: 26 }}>
                <span style={truncated}>
                  {share.label}
                  {share.paidBy && <span style={{ color: colours.secondary }}> · {name(share.paidBy)}</span>}
                  {share.for && share.for.length > 0 && (
                    <span style={{ color: colours.secondary }}>, for {share.for.join(', ')}</span>
                  )}
                </span>
                <span>{share.value}</span>
              </div>
            ))}
            {totalText !== null && (
              <div style={{ ...row, height: 32, fontWeight: 600, borderTop: `1px solid ${colours.border}` }}>
                <span style={truncated}>Total</span>
                <span>{totalText}</span>
              </div>
            )}
          </>
        )}
        {split && split.payments.length > 0 && (
          <div style={{ marginTop: 8, borderRadius: 8, padding: '8px 12px', background: colours.fill }}>
            <div style={{ fontSize: 11, color: colours.secondary }}>Settle up</div>
            {split.payments.map((payment, index) => (
              <div key={index} style={{ ...row, height: 24 }}>
                <span style={truncated}>
                  {name(payment.from)} → {name(payment.to)}
                </span>
                <span style={{ fontWeight: 600 }}>{payment.amount}</span>
              </div>
            ))}
          </div>
        )}
        {include === 'settle' && !split && <div style={{ color: colours.secondary }}>{noSettleText}</div>}
        <div
          style={{
            ...row,
            gap: 6,
            justifyContent: 'flex-end',
            marginTop: 12,
            fontSize: 10,
            color: colours.secondary,
          }}
        >
          <img src={appIcon} alt="" width={14} height={14} style={{ display: 'block' }} />
          Made with Vorlin
        </div>
      </div>
    </div>
  );
}
