// The small conversions around the indicator series: chip labels, colours for the picker and the bars of a tab
// turned into the computation's input.
import { toUnixSeconds } from '../chart/chartTime';
import { getIndicatorDefinition } from './indicatorCatalog';
import type { IndicatorInputBar } from './indicatorCompute';

const present = (value: unknown) => value !== undefined && value !== null && value !== '';

/** The stored values as they are (also those the computation clamps), colours left out. */
export function formatIndicatorLabel(indicatorId: string, params: Readonly<Record<string, unknown>> = {}): string {
  const definition = getIndicatorDefinition(indicatorId);
  if (!definition) return indicatorId;
  const values: string[] = [];
  for (const param of definition.params) {
    if (param.key.endsWith('Color')) continue;
    const stored = Object.prototype.hasOwnProperty.call(params, param.key) ? params[param.key] : undefined;
    const value = present(stored) ? stored : param.default;
    if (present(value)) values.push(String(value));
  }
  return values.length === 0 ? definition.shortName : `${definition.shortName} (${values.join(', ')})`;
}

const SIX_DIGITS = /^#[0-9a-fA-F]{6}$/;
const THREE_DIGITS = /^#[0-9a-fA-F]{3}$/;

/** A trimmed # and six hexadecimal digits as it is, # and three digits with each doubled; else none. */
export function hexColorOf(value: unknown): string | null {
  if (typeof value !== 'string') return null;
  const text = value.trim();
  if (SIX_DIGITS.test(text)) return text;
  if (THREE_DIGITS.test(text)) return `#${[...text.slice(1)].map((digit) => digit + digit).join('')}`;
  return null;
}

export function normalizeColorInput(value: unknown, fallback: unknown): string {
  const safeFallback = typeof fallback === 'string' && SIX_DIGITS.test(fallback) ? fallback : '#000000';
  return hexColorOf(value) ?? safeFallback;
}

function toNumber(value: unknown): number {
  if (value === undefined) return Number.NaN;
  if (value === null) return 0;
  if (typeof value === 'number') return value;
  if (typeof value === 'string') return value.trim() === '' ? Number.NaN : Number(value);
  return Number.NaN;
}

export function barsToIndicatorInput(bars: readonly unknown[]): IndicatorInputBar[] {
  const out: IndicatorInputBar[] = [];
  for (const raw of bars) {
    const bar = raw !== null && typeof raw === 'object' ? (raw as Record<string, unknown>) : {};
    const time = toUnixSeconds(bar.t);
    const volume = toNumber(bar.v);
    const converted = {
      time: time ?? 0,
      o: toNumber(bar.o),
      h: toNumber(bar.h),
      l: toNumber(bar.l),
      c: toNumber(bar.c),
      v: Number.isNaN(volume) ? 0 : volume,
    };
    if (time !== null && Number.isFinite(converted.c) && Number.isFinite(converted.h) && Number.isFinite(converted.l)) {
      out.push(converted);
    }
  }
  // Array sort is stable, so equal times keep their order.
  return out.sort((a, b) => a.time - b.time);
}
