// The texts and tones of trade tables (the broker's orders and positions, a backtest's trades): money,
// quantities, percentages, dates and position sides. Plain functions without state.
// Values that are not numbers show as their own text and missing ones as "—"; nothing here throws.

import type { BadgeVariant } from '../button';
import { shortMonthDateTimeText, signedUsdText, twoDecimalText, usdText } from '../moneyTexts';

export const DASH = '—';

export type PlTone = 'profit' | 'loss' | 'neutral';

const isEmpty = (value: unknown) => value === null || value === undefined || value === '';

function finite(value: unknown): number | null {
  if (isEmpty(value) || typeof value === 'boolean') return null;
  const number = Number(value);
  return Number.isFinite(number) ? number : null;
}

// One formatter per kind: building an Intl formatter per call (as toLocaleString with options does) costs
// more than the formatting itself, and a table of 1,000 rows formats several thousand values.
const quantityDigits = new Intl.NumberFormat('en-US', { maximumFractionDigits: 8 });

const fixed = twoDecimalText;

export function toFiniteNumber(value: unknown): number | null {
  return finite(value);
}

/** The broker's P/L fractions (`unrealized_plpc` 1.5 is +150 %) in percent points, whatever their size. */
export function toPercentPoints(value: unknown): number | null {
  const number = finite(value);
  return number === null ? null : number * 100;
}

export function formatUsd(value: unknown): string {
  if (isEmpty(value)) return DASH;
  const number = finite(value);
  if (number === null) return String(value);
  return usdText(number);
}

export function formatQuantity(value: unknown): string {
  if (isEmpty(value)) return DASH;
  const number = finite(value);
  if (number === null) return String(value);
  return quantityDigits.format(number);
}

export function formatFractionPercent(value: unknown): string {
  if (isEmpty(value)) return DASH;
  const number = finite(value);
  return number === null ? String(value) : `${fixed(number * 100)}%`;
}

export function formatPlPercent(value: unknown): string {
  if (isEmpty(value)) return DASH;
  const points = toPercentPoints(value);
  if (points === null) return String(value);
  return `${points > 0 ? '+' : ''}${fixed(points)}%`;
}

export function formatSignedUsd(value: unknown): string {
  if (isEmpty(value)) return DASH;
  const number = finite(value);
  return number === null ? String(value) : signedUsdText(number);
}

export function formatShortDateTime(value: unknown): string {
  if (isEmpty(value) || value === 0) return DASH;
  const date = new Date(value as string | number);
  if (Number.isNaN(date.getTime())) return String(value);
  return shortMonthDateTimeText(date);
}

export function sideTone(side: unknown): BadgeVariant {
  const lower = String(side ?? '').toLowerCase();
  return lower === 'long' ? 'success' : lower === 'short' ? 'error' : 'section';
}

/** The compact order and position tables (the strategy IDE's result tables use them as well). */
export const TradeTableStyles = {
  compactTable: [
    'tabular-nums leading-[1.2]',
    '[&_th]:px-[10px] [&_th]:py-[7px] [&_th]:text-[12px]',
    '[&_td]:px-[10px] [&_td]:py-[5px] [&_td]:text-[13px] [&_td]:align-middle',
    '[&_tr>*:first-child]:pl-[12px] [&_tr>*:last-child]:pr-[12px]',
    '[&_tbody_tr>td:first-child]:relative',
    '[&_tbody_tr:hover>td:first-child]:before:absolute [&_tbody_tr:hover>td:first-child]:before:inset-y-0',
    '[&_tbody_tr:hover>td:first-child]:before:left-0 [&_tbody_tr:hover>td:first-child]:before:w-[2px]',
    "[&_tbody_tr:hover>td:first-child]:before:bg-[var(--color-lime)] [&_tbody_tr:hover>td:first-child]:before:content-['']",
  ].join(' '),
  symbolCell: 'font-semibold text-[var(--color-text-primary)]',
  qtyCell: 'flex flex-col items-start gap-px tabular-nums',
  qtyMain: 'tabular-nums',
  qtySub: 'text-[11px] text-[var(--color-text-tertiary)] tabular-nums',
  mktCell: 'tabular-nums',
  plProfit: 'font-semibold text-[var(--color-success)] tabular-nums',
  plLoss: 'font-semibold text-[var(--color-error)] tabular-nums',
  plNeutral: 'font-medium text-[var(--color-text-primary)] tabular-nums',
  updatedCell: 'whitespace-nowrap text-[11px] text-[var(--color-text-tertiary)] tabular-nums',
  orderBadge: 'max-w-full self-center truncate align-middle',
  orderTypeBadge: 'max-w-[9rem]',
} as const;

/** Every side, type, time-in-force and status badge of the trade tables (with size "sm"). */
export const compactBadgeClass = `${TradeTableStyles.orderBadge} text-[10px] py-0 px-[6px]`;

export function profitLossClass(tone: PlTone | string): string {
  if (tone === 'profit') return TradeTableStyles.plProfit;
  if (tone === 'loss') return TradeTableStyles.plLoss;
  return TradeTableStyles.plNeutral;
}
