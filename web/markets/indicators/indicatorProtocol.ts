// The messages between the page and the indicator worker, and the worker's side of them.
import {
  BAR_COLUMN_NAMES,
  barColumns,
  columnsBetween,
  computeIndicatorSync,
  computeIndicatorValues,
  type BarColumns,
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

export { barColumns, type BarColumns };

export const columnBuffers = (columns: BarColumns): ArrayBuffer[] =>
  BAR_COLUMN_NAMES.map((name) => columns[name].buffer as ArrayBuffer);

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

/**
 * The bar list the worker keeps between requests, as the columns the formulas read: the first `length` bars
 * of `columns`, which hold room for streamed bars after them.
 */
export interface WorkerBarStore {
  columns: BarColumns;
  length: number;
}

export const emptyBarStore = (): WorkerBarStore => ({ columns: barColumns([]), length: 0 });

const workerBars = emptyBarStore();

/** The kept bars, as views of the store's columns. */
export const keptColumns = (store: WorkerBarStore): BarColumns => columnsBetween(store.columns, 0, store.length);

// By tag rather than instanceof: a list cloned in another realm (a test's worker double) is one as well.
const isFloat64Array = (value: unknown): value is Float64Array =>
  ArrayBuffer.isView(value) && Object.prototype.toString.call(value) === '[object Float64Array]';

/** The columns of a message as they came: a missing column reads as bars without that value. */
function columnsOf(data: unknown): BarColumns {
  const fields = fieldsOf(data);
  const time = fields.time;
  if (!isFloat64Array(time)) throw new Error('bar columns missing');
  const columns = { time } as BarColumns;
  for (const name of BAR_COLUMN_NAMES) {
    const column = fields[name];
    columns[name] =
      isFloat64Array(column) && column.length === time.length ? column : new Float64Array(time.length).fill(Number.NaN);
  }
  return columns;
}

function applyBarChange(store: WorkerBarStore, bars: unknown, tail: unknown, tailFrom: unknown): void {
  if (bars !== undefined) {
    store.columns = columnsOf(bars);
    store.length = store.columns.time.length;
  }
  if (tail === undefined) return;
  if (typeof tailFrom !== 'number' || !Number.isInteger(tailFrom) || tailFrom < 0 || tailFrom > store.length) {
    throw new Error('bar tail does not fit the kept bars');
  }
  const added = columnsOf(tail);
  const length = tailFrom + added.time.length;
  const capacity = store.columns.time.length;
  // Room for the streamed bars to come grows by doubling, so that a bar costs a copy of the list only rarely.
  const grown = length > capacity ? Math.max(length, capacity * 2) : capacity;
  for (const name of BAR_COLUMN_NAMES) {
    let column = store.columns[name];
    if (grown !== capacity) {
      const larger = new Float64Array(grown);
      larger.set(column.subarray(0, tailFrom));
      column = larger;
      store.columns[name] = column;
    }
    column.set(added[name], tailFrom);
  }
  store.length = length;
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
      const list = keptColumns(store);
      const start = typeof from === 'number' ? Math.min(Math.max(0, Math.trunc(from)), store.length) : 0;
      const values = set.map((entry) => {
        const { indicatorId: id, params: entryParams } = fieldsOf(entry);
        return computeIndicatorValues(id as string, list, (entryParams ?? {}) as IndicatorParamMap, start);
      });
      return { requestId: requestId as number, from: start, times: list.time.slice(start), values };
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
