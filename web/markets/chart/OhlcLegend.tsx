// The bar under the crosshair, above the chart; it lets the pointer through to the chart beneath.

import type { CSSProperties } from 'react';
import { formatVolume } from './chartData';
import { formatAdaptiveDecimal } from '../../frame';

/** The bar under the crosshair. */
export interface LegendBar {
  o: number;
  h: number;
  l: number;
  c: number;
  v: number | null;
}

const isNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

const rowStyle: CSSProperties = {
  display: 'flex',
  flexWrap: 'wrap',
  columnGap: 16,
  rowGap: 4,
  padding: '6px 0',
  flexShrink: 0,
  fontSize: 12,
  color: 'var(--color-text-tertiary)',
  pointerEvents: 'none',
};
const labelStyle: CSSProperties = { color: 'var(--color-text-secondary)', pointerEvents: 'none' };
const valueStyle: CSSProperties = {
  fontVariantNumeric: 'tabular-nums',
  fontWeight: 600,
  color: 'var(--color-text-primary)',
  pointerEvents: 'none',
};

function Item({ label, value, color }: { label: string; value: string; color?: string }) {
  return (
    <span style={{ pointerEvents: 'none' }}>
      <span style={labelStyle}>{label}</span> <span style={color ? { ...valueStyle, color } : valueStyle}>{value}</span>
    </span>
  );
}

export function OhlcLegend({ displayBar }: { displayBar?: LegendBar | null }) {
  if (!displayBar) return null;
  const { o, h, l, c, v } = displayBar;
  const change = isNumber(c) && isNumber(o) ? c - o : null;
  const percent = change !== null && o !== 0 ? (change / o) * 100 : null;
  const tone = change === null ? 'var(--color-text-secondary)' : change >= 0 ? 'var(--color-success)' : 'var(--color-error)';
  const sign = change !== null && change >= 0 ? '+' : '';
  // One precision for the whole bar: that of its close.
  const formatPrice = (value: unknown) => formatAdaptiveDecimal(value, { reference: c });
  return (
    <div data-testid="ohlc-legend" style={rowStyle}>
      <Item label="Open" value={formatPrice(o)} />
      <Item label="High" value={formatPrice(h)} />
      <Item label="Low" value={formatPrice(l)} />
      <Item label="Close" value={formatPrice(c)} />
      {change !== null && percent !== null && (
        <Item label="Price Change" value={`${sign}${formatPrice(change)} (${sign}${percent.toFixed(2)}%)`} color={tone} />
      )}
      <Item label="Vol" value={formatVolume(v)} />
    </div>
  );
}
