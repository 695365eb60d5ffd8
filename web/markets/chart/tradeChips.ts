// The account's open positions and pending orders of a chart's symbol as chips on the price axis. The chips
// are built elsewhere from the open-orders snapshot; the chart stacks the chips of one price below each other.

export interface TradeChip {
  id: string;
  price: number;
  kind: 'position' | 'order';
  direction?: 'LONG' | 'SHORT';
  chipText: string;
  stackIndex?: number;
}

export type StackedTradeChip = TradeChip & { stackIndex: number };

/** The chips regrouped by price (groups in the order of their first chips), each with its place in its group. */
export function stackTradeChips(chips: readonly TradeChip[]): StackedTradeChip[] {
  const groups = new Map<string, TradeChip[]>();
  for (const chip of chips) {
    const key = String(chip.price);
    const group = groups.get(key);
    if (group) group.push(chip);
    else groups.set(key, [chip]);
  }
  const out: StackedTradeChip[] = [];
  for (const group of groups.values()) group.forEach((chip, stackIndex) => out.push({ ...chip, stackIndex }));
  return out;
}

/** The change key of a chip list: what the chart redraws its lines and chips for. */
export function tradeChipsKey(chips: readonly TradeChip[]): string {
  return `${chips.length}:${chips
    .map((chip) => [chip.id, chip.price, chip.kind, chip.direction ?? 'LONG', chip.chipText].join(':'))
    .join('|')}`;
}

/** The long and short line colours of the theme in force. */
export function readTradeLineColors(): { long: string; short: string } {
  const style = getComputedStyle(document.documentElement);
  return {
    long: style.getPropertyValue('--color-success').trim() || '#28c840',
    short: style.getPropertyValue('--color-error').trim() || '#ef5350',
  };
}
