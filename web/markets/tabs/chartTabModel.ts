import { isObject } from '../../frame';
// Chart tabs of the trading view as the chart-tab store keeps them, and the small helpers for strategies
// attached to a tab. The file the tabs are kept in belongs to the markets feature.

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
