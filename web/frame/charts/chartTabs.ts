// Chart tabs of the trading view as the global store keeps them, the file they are kept in, and the
// small helpers for strategies attached to a tab.

import { configFiles, writeTextAtomic, type ConfigFileService } from '../config/configFiles';

export const CHART_TABS_FILE = 'chart_tabs.json';

export interface IndicatorInstance {
  indicatorId: string;
  params: Record<string, unknown>;
}

export interface ForwardParam {
  type: string;
  value: string;
}

export type ForwardParamMap = Record<string, ForwardParam>;

export interface AttachedAlgo {
  id: string;
  bundlePath: string;
  label: string;
  forwardParams: ForwardParamMap;
  fundamentalsPaths: string[];
  includeFactors: boolean;
  timerIntervalMs: number | null;
  forwardRunActive: boolean;
  forwardRunError: string | null;
  attachedAtMs: number | null;
  forwardRunStartedAtMs: number | null;
}

export interface ChartTab {
  tabId: string;
  asset: string;
  timeframe: string;
  indicators: IndicatorInstance[];
  orvantelixAlgos: AttachedAlgo[];
  fundamentalsSymbolOverride: string | null;
  [field: string]: unknown;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function asText(value: unknown): string {
  return value === undefined || value === null ? '' : String(value);
}

/** A forward-parameter map from name to {type, value}, both texts; anything else gives an empty map. */
export function normalizeForwardParams(value: unknown): ForwardParamMap {
  const out: ForwardParamMap = {};
  if (!isObject(value)) return out;
  for (const [name, entry] of Object.entries(value)) {
    if (isObject(entry)) {
      const type = asText(entry.type).trim().toLowerCase();
      out[name] = { type: type || 'int', value: asText(entry.value) };
    } else {
      out[name] = { type: 'int', value: asText(entry) };
    }
  }
  return out;
}

/** The file name of a bundle path without its folder and its ".morvex.json" or ".json" ending. */
export function algoLabelFromPath(path: unknown): string {
  const segment = (typeof path === 'string' ? path : '').replace(/\\/g, '/').split('/').pop() ?? '';
  let label = segment.trim();
  label = label.replace(/\.morvex\.json$/i, '');
  label = label.replace(/\.json$/i, '');
  return label || 'algo';
}

/** "zv-algo-", the time in milliseconds, "-" and seven random base-36 characters. */
export function newAlgoId(now: number = Date.now()): string {
  let random = '';
  while (random.length < 7) random += Math.random().toString(36).slice(2);
  return `zv-algo-${now}-${random.slice(0, 7)}`;
}

export interface ChartTabFileOptions {
  files?: ConfigFileService;
}

let chartTabWrites: Promise<void> = Promise.resolve();

/**
 * Lays the fields over the stored tab with that id and writes the file back. Writes run one after
 * the other, so quick successive changes of a tab all reach the file. A missing file, a file that is
 * not a tab list, or an unknown tab id writes nothing.
 */
export function updateChartTab(
  tabId: string,
  fields: Partial<ChartTab>,
  options: ChartTabFileOptions = {},
): Promise<void> {
  const files = options.files ?? configFiles();
  const step = async () => {
    if (!(await files.exists(CHART_TABS_FILE))) return;
    let stored: unknown;
    try {
      stored = JSON.parse(await files.readText(CHART_TABS_FILE));
    } catch (err) {
      if (err instanceof SyntaxError) return;
      throw err;
    }
    if (!isObject(stored) || !Array.isArray(stored.tabs)) return;
    const tabs = stored.tabs as unknown[];
    const index = tabs.findIndex((tab) => isObject(tab) && tab.tabId === tabId);
    if (index < 0) return;
    const next = tabs.slice();
    next[index] = { ...(tabs[index] as Record<string, unknown>), ...fields };
    const activeTabId = stored.activeTabId ?? null;
    await writeTextAtomic(files, CHART_TABS_FILE, JSON.stringify({ tabs: next, activeTabId }));
  };
  const result = chartTabWrites.then(step);
  chartTabWrites = result.catch(() => undefined);
  return result;
}

export interface OhlcCacheEntryFootprint {
  key: string;
  barCount: number;
  bytes: number;
}

export interface OhlcCacheFootprint {
  totalBytes: number;
  totalBars: number;
  keyCount: number;
  entries: OhlcCacheEntryFootprint[];
}

/** Length in UTF-8 bytes, counted without building the encoded bytes. */
function utf8Length(text: string): number {
  let bytes = 0;
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (code < 0x80) bytes += 1;
    else if (code < 0x800) bytes += 2;
    else if (code >= 0xd800 && code <= 0xdbff && i + 1 < text.length) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) {
        bytes += 4;
        i++;
      } else bytes += 3;
    } else bytes += 3;
  }
  return bytes;
}

/** How much the candle cache holds: per series the UTF-8 size of its bars as JSON, largest first. */
export function ohlcCacheFootprint(cache: unknown): OhlcCacheFootprint {
  const result: OhlcCacheFootprint = { totalBytes: 0, totalBars: 0, keyCount: 0, entries: [] };
  if (!isObject(cache)) return result;
  for (const [key, entry] of Object.entries(cache)) {
    const bars = isObject(entry) && Array.isArray(entry.bars) ? entry.bars : [];
    const bytes = utf8Length(JSON.stringify(bars));
    result.entries.push({ key, barCount: bars.length, bytes });
    result.totalBytes += bytes;
    result.totalBars += bars.length;
    result.keyCount += 1;
  }
  // Array.prototype.sort is stable, so equal sizes keep the cache's key order.
  result.entries.sort((a, b) => b.bytes - a.bytes);
  return result;
}
