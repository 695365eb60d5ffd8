// Which bar list was made from which by one change at its end. The candle cache never changes a list in
// place: a live bar puts a copy with one bar added or the last one replaced in the entry, and it records
// that here, so that a chart can tell what changed without comparing tens of thousands of bars again.

/** One bar added after the last ("append"), or the last bar replaced ("lastBar"). */
export type BarListEndChange = 'append' | 'lastBar';

interface Derivation {
  /** Held weakly: a list must not keep every list before it alive. */
  from: WeakRef<readonly unknown[]>;
  change: BarListEndChange;
  /** The length `next` had when recorded, so that a list changed in place later is not trusted. */
  length: number;
}

const derivations = new WeakMap<readonly unknown[], Derivation>();

/** Records that `next` is `previous` with one bar added at its end or its last bar replaced. */
export function recordBarListEndChange(
  previous: readonly unknown[],
  next: readonly unknown[],
  change: BarListEndChange,
): void {
  const length = change === 'append' ? previous.length + 1 : previous.length;
  if (next.length === length && length > 0) derivations.set(next, { from: new WeakRef(previous), change, length });
}

/**
 * The change recorded from `previous` to `next`, when `next` was made from exactly that list and both still
 * have the lengths and the shared bars they had then (the bars before the end are the same objects).
 */
export function barListEndChange(previous: readonly unknown[], next: readonly unknown[]): BarListEndChange | undefined {
  const derivation = derivations.get(next);
  if (derivation === undefined || derivation.from.deref() !== previous || derivation.length !== next.length)
    return undefined;
  const shared = derivation.change === 'append' ? previous.length : previous.length - 1;
  if (next.length !== (derivation.change === 'append' ? previous.length + 1 : previous.length)) return undefined;
  if (shared > 0 && (next[0] !== previous[0] || next[shared - 1] !== previous[shared - 1])) return undefined;
  return derivation.change;
}
