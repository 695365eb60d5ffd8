// The messages between the page and the indicator worker, and the worker's side of them.
import {
  computeIndicatorSync,
  computeIndicatorValues,
  resultOfValues,
  type IndicatorInputBar,
  type IndicatorParamMap,
  type IndicatorResult,
  type IndicatorValues,
} from './indicatorCompute';

export interface IndicatorRequest {
  requestId: number;
  indicatorId: string;
  bars: IndicatorInputBar[];
  params: IndicatorParamMap;
}

/** The bars as columns, one typed array per field, which cross to the worker without a copy. */
export interface BarColumns {
  time: Float64Array;
  o: Float64Array;
  h: Float64Array;
  l: Float64Array;
  c: Float64Array;
  v: Float64Array;
}

const columnNames = ['time', 'o', 'h', 'l', 'c', 'v'] as const;

export function barColumns(bars: readonly IndicatorInputBar[], from = 0): BarColumns {
  const count = Math.max(0, bars.length - from);
  const columns = Object.fromEntries(columnNames.map((name) => [name, new Float64Array(count)])) as unknown as BarColumns;
  for (let i = 0; i < count; i += 1) {
    const bar = bars[from + i]!;
    for (const name of columnNames) columns[name][i] = bar[name];
  }
  return columns;
}

export const columnBuffers = (columns: BarColumns): ArrayBuffer[] =>
  columnNames.map((name) => columns[name].buffer as ArrayBuffer);

/**
 * Several indicators over the worker's bar list. The list changes only with the request: `bars` replaces it
 * whole, `tail` replaces its bars from `tailFrom` on (a streamed bar), neither keeps it. The reply holds the
 * values of the bars from `from` on.
 */
export interface IndicatorSetRequest {
  requestId: number;
  set: { indicatorId: string; params: IndicatorParamMap }[];
  from: number;
  bars?: BarColumns;
  tail?: BarColumns;
  tailFrom?: number;
}

export type IndicatorReply =
  | { requestId: number; result: IndicatorResult }
  | { requestId: number; from: number; times: Float64Array; values: (IndicatorValues | null)[] }
  | { requestId: number; error: string };

/** The bar list the worker keeps between requests, as the objects the formulas read. */
export interface WorkerBarStore {
  bars: IndicatorInputBar[];
}

const workerBars: WorkerBarStore = { bars: [] };

// By tag rather than instanceof: a list cloned in another realm (a test's worker double) is one as well.
const isFloat64Array = (value: unknown): value is Float64Array =>
  ArrayBuffer.isView(value) && Object.prototype.toString.call(value) === '[object Float64Array]';

function barsOfColumns(columns: unknown): IndicatorInputBar[] {
  const fields = fieldsOf(columns);
  const [time, o, h, l, c, v] = columnNames.map((name) => fields[name]);
  if (!isFloat64Array(time)) throw new Error('bar columns missing');
  // A missing column reads as undefined values; the loop fills a list sized once (building 100,000 bars
  // through a mapping callback cost several times the computation).
  const none = new Float64Array(time.length).fill(Number.NaN);
  const [os, hs, ls, cs, vs] = [o, h, l, c, v].map((column) => (isFloat64Array(column) ? column : none)) as Float64Array[];
  const bars = new Array<IndicatorInputBar>(time.length);
  for (let i = 0; i < time.length; i += 1) {
    bars[i] = { time: time[i]!, o: os![i]!, h: hs![i]!, l: ls![i]!, c: cs![i]!, v: vs![i]! };
  }
  return bars;
}

function applyBarChange(store: WorkerBarStore, bars: unknown, tail: unknown, tailFrom: unknown): void {
  if (bars !== undefined) store.bars = barsOfColumns(bars);
  if (tail === undefined) return;
  if (typeof tailFrom !== 'number' || tailFrom < 0 || tailFrom > store.bars.length) {
    throw new Error('bar tail does not fit the kept bars');
  }
  store.bars.length = tailFrom;
  for (const bar of barsOfColumns(tail)) store.bars.push(bar);
}

/** The transferable buffers of a reply (each once). */
export function replyBuffers(reply: IndicatorReply): ArrayBuffer[] {
  if (!('values' in reply)) return [];
  const buffers = new Set<ArrayBuffer>([reply.times.buffer as ArrayBuffer]);
  for (const values of reply.values) {
    for (const list of Object.values(values ?? {})) buffers.add(list.buffer as ArrayBuffer);
  }
  return [...buffers];
}

function fieldsOf(data: unknown): Record<string, unknown> {
  return data !== null && typeof data === 'object' ? (data as Record<string, unknown>) : {};
}

/**
 * The worker's answer to one message. A single indicator's request carries its bars as objects; a set's
 * request works on the kept bar list, which its bars or tail change first.
 */
export function answerIndicatorRequest(data: unknown, store: WorkerBarStore = workerBars): IndicatorReply {
  const { requestId, indicatorId, bars, params, set, from, tail, tailFrom } = fieldsOf(data);
  try {
    if (Array.isArray(set)) {
      applyBarChange(store, bars, tail, tailFrom);
      const list = store.bars;
      const start = typeof from === 'number' ? Math.min(Math.max(0, Math.trunc(from)), list.length) : 0;
      const values = set.map((entry) => {
        const { indicatorId: id, params: entryParams } = fieldsOf(entry);
        return computeIndicatorValues(id as string, list, (entryParams ?? {}) as IndicatorParamMap, start);
      });
      const times = new Float64Array(list.length - start);
      for (let i = 0; i < times.length; i += 1) times[i] = list[start + i]!.time;
      return { requestId: requestId as number, from: start, times, values };
    }
    const result = computeIndicatorSync(
      indicatorId as string,
      (bars ?? []) as IndicatorInputBar[],
      (params ?? {}) as IndicatorParamMap,
    );
    return { requestId: requestId as number, result };
  } catch (failure) {
    return { requestId: requestId as number, error: failure instanceof Error ? failure.message : String(failure) };
  }
}

/** Reads a reply the way the page does: missing data reads as nothing; a set's values become points. */
export function readIndicatorReply(data: unknown): {
  requestId: unknown;
  result?: IndicatorResult;
  results?: IndicatorResult[];
  error?: string;
} {
  const { requestId, result, values, times, error } = fieldsOf(data);
  let results: IndicatorResult[] | undefined;
  if (Array.isArray(values) && isFloat64Array(times)) {
    results = values.map((entry) =>
      resultOfValues(entry !== null && typeof entry === 'object' ? (entry as IndicatorValues) : null, (i) => times[i]!),
    );
  }
  return {
    requestId,
    result: result !== null && typeof result === 'object' ? (result as IndicatorResult) : undefined,
    results,
    error: typeof error === 'string' ? error : undefined,
  };
}
