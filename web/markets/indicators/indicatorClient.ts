// Chooses where an indicator is computed: short histories on the page thread, long ones in the page's single
// background worker, created on first need and replaced after it fails.
import {
  computeIndicatorSync,
  type IndicatorInputBar,
  type IndicatorParamMap,
  type IndicatorResult,
} from './indicatorCompute';
import {
  barColumns,
  columnBuffers,
  readIndicatorReply,
  type IndicatorRequest,
  type IndicatorSetRequest,
} from './indicatorProtocol';

export const INDICATOR_WORKER_MIN_BARS = 1500;
export const INDICATOR_WORKER_ERROR = 'indicator worker error';

interface PendingRequest {
  resolve: (reply: { result?: IndicatorResult; results?: IndicatorResult[] }) => void;
  reject: (error: Error) => void;
}

function createWorker(): Worker {
  return new Worker(new URL('./indicatorCompute.worker.ts', import.meta.url), {
    type: 'module',
    name: 'indicatorCompute.worker',
  });
}

let worker: Worker | null = null;
let nextRequestId = 0;
const pending = new Map<number, PendingRequest>();

export function workersAvailable(): boolean {
  return typeof Worker !== 'undefined';
}

function onReply(event: MessageEvent<unknown>): void {
  const { requestId, result, results, error } = readIndicatorReply(event.data);
  const entry = typeof requestId === 'number' ? pending.get(requestId) : undefined;
  if (!entry) return;
  pending.delete(requestId as number);
  if (error) entry.reject(new Error(error));
  else entry.resolve({ result, results });
}

function onWorkerError(failed: Worker, event: ErrorEvent | Event): void {
  const message = 'message' in event && typeof event.message === 'string' ? event.message : '';
  const error = new Error(message || INDICATOR_WORKER_ERROR);
  const waiting = [...pending.values()];
  pending.clear();
  if (worker === failed) worker = null;
  failed.terminate();
  for (const entry of waiting) entry.reject(error);
}

export function getIndicatorWorker(): Worker {
  if (worker) return worker;
  const created = createWorker();
  created.addEventListener('message', onReply);
  created.addEventListener('error', (event) => onWorkerError(created, event));
  worker = created;
  return created;
}

function askWorker(
  message: Omit<IndicatorRequest, 'requestId'> | Omit<IndicatorSetRequest, 'requestId'>,
  transfer: Transferable[] = [],
) {
  const target = getIndicatorWorker();
  const requestId = nextRequestId;
  nextRequestId += 1;
  return new Promise<{ result?: IndicatorResult; results?: IndicatorResult[] }>((resolve, reject) => {
    pending.set(requestId, { resolve, reject });
    target.postMessage({ requestId, ...message }, { transfer });
  });
}

/** The most bars a streamed change may replace at the end of the kept list; more go as a whole new list. */
export const INDICATOR_TAIL_MAX_BARS = 64;

// The bar list the worker keeps, as last sent, so that the next request sends only what changed.
let workerList: { worker: Worker; bars: readonly IndicatorInputBar[] } | null = null;

const sameBar = (a: IndicatorInputBar, b: IndicatorInputBar) =>
  a.time === b.time &&
  Object.is(a.o, b.o) &&
  Object.is(a.h, b.h) &&
  Object.is(a.l, b.l) &&
  Object.is(a.c, b.c) &&
  Object.is(a.v, b.v);

/**
 * Where `next` starts to differ from `previous` when only its end changed (bars replaced or added there, none
 * taken away): that index, `next.length` when nothing changed, else -1.
 */
export function changedTailFrom(previous: readonly IndicatorInputBar[], next: readonly IndicatorInputBar[]): number {
  if (previous.length === 0 || next.length < previous.length) return -1;
  let from = 0;
  while (from < previous.length && sameBar(previous[from]!, next[from]!)) from += 1;
  if (from === next.length) return from;
  return from > 0 && next.length - from <= INDICATOR_TAIL_MAX_BARS ? from : -1;
}

/** The change of the kept list that makes it `bars`: nothing, a tail, or the whole list as columns. */
function barChange(target: Worker, bars: readonly IndicatorInputBar[]) {
  const kept = workerList?.worker === target ? workerList.bars : null;
  workerList = { worker: target, bars };
  const from = kept === null ? -1 : changedTailFrom(kept, bars);
  if (from === bars.length) return { change: {}, transfer: [] };
  const columns = barColumns(bars, Math.max(0, from));
  const change = from < 0 ? { bars: columns } : { tail: columns, tailFrom: from };
  return { change, transfer: columnBuffers(columns) };
}

const onPageThread = (bars: readonly IndicatorInputBar[]) => bars.length < INDICATOR_WORKER_MIN_BARS || !workersAvailable();

export function computeIndicator(
  indicatorId: string,
  bars: IndicatorInputBar[],
  params: IndicatorParamMap,
): Promise<IndicatorResult> {
  if (onPageThread(bars)) {
    try {
      return Promise.resolve(computeIndicatorSync(indicatorId, bars, params));
    } catch (failure) {
      return Promise.reject(failure instanceof Error ? failure : new Error(String(failure)));
    }
  }
  return askWorker({ indicatorId, bars, params }).then((reply) => reply.result ?? {});
}

/**
 * Several indicators over one bar list, in list order, with the points of the bars from `from` on (all by
 * default). Long lists are kept by the worker: a request sends them as columns when they changed as a whole and
 * only the changed end after a streamed bar.
 */
export function computeIndicatorSet(
  set: readonly { indicatorId: string; params: IndicatorParamMap }[],
  bars: IndicatorInputBar[],
  from = 0,
): Promise<IndicatorResult[]> {
  if (onPageThread(bars)) {
    try {
      return Promise.resolve(set.map((entry) => computeIndicatorSync(entry.indicatorId, bars, entry.params, from)));
    } catch (failure) {
      return Promise.reject(failure instanceof Error ? failure : new Error(String(failure)));
    }
  }
  const target = getIndicatorWorker();
  const { change, transfer } = barChange(target, bars);
  return askWorker({ set: [...set], from, ...change }, transfer).then(
    (reply) => reply.results ?? set.map(() => ({})),
    (failure: unknown) => {
      // The worker may not have taken the change: the next request sends the whole list.
      if (workerList?.worker === target) workerList = null;
      throw failure;
    },
  );
}
