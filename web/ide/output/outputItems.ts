import { type LogPlot, type OutputItem } from '../../workspace';

/** Items the output keeps; an append beyond drops the oldest. */
export const maxOutputItems = 200;

/** "out-", the milliseconds since the epoch, "-", and up to nine random base-36 characters. */
export function newOutputItemId(now = Date.now()): string {
  return `out-${now}-${Math.random().toString(36).slice(2, 11)}`;
}

let stampSecond = Number.NaN;
let stampText = '';

/** Now as the web view's local time text; formatted once per second, as a flood of lines shares it. */
export function outputTimeStamp(now = Date.now()): string {
  const second = Math.floor(now / 1000);
  if (second !== stampSecond) {
    stampSecond = second;
    stampText = new Date(now).toLocaleTimeString();
  }
  return stampText;
}

export function textOutputItem(text: string, variant: 'default' | 'error' = 'default'): OutputItem {
  const now = Date.now();
  return { type: 'text', id: newOutputItemId(now), ts: outputTimeStamp(now), text, variant };
}

export function plotOutputItem(plot: LogPlot): OutputItem {
  const now = Date.now();
  return { type: 'plot', id: newOutputItemId(now), ts: outputTimeStamp(now), plot };
}

/** Removes the error lines; plots and other lines stay. */
export function withoutErrorLines(items: readonly OutputItem[]): OutputItem[] {
  return items.filter((item) => !(item.type === 'text' && item.variant === 'error'));
}

export function errorLineCount(items: readonly OutputItem[]): number {
  return items.reduce((count, item) => count + (item.type === 'text' && item.variant === 'error' ? 1 : 0), 0);
}

/** The error badge's text: "1 error", "2 errors". */
export function errorBadgeText(count: number): string {
  return `${count} ${count === 1 ? 'error' : 'errors'}`;
}
