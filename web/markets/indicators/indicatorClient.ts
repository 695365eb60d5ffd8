// Chooses where an indicator is computed: short histories on the page thread, long ones in the page's single
// background worker, created on first need and replaced after it fails.
import {
  computeIndicatorSync,
  type IndicatorInputBar,
  type IndicatorParamMap,
  type IndicatorResult,
} from './indicatorCompute';
import { readIndicatorReply, type IndicatorRequest, type IndicatorSetRequest } from './indicatorProtocol';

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

function askWorker(message: Omit<IndicatorRequest, 'requestId'> | Omit<IndicatorSetRequest, 'requestId'>) {
  const target = getIndicatorWorker();
  const requestId = nextRequestId;
  nextRequestId += 1;
  return new Promise<{ result?: IndicatorResult; results?: IndicatorResult[] }>((resolve, reject) => {
    pending.set(requestId, { resolve, reject });
    target.postMessage({ requestId, ...message });
  });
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

/** Several indicators over one bar list, in list order; long lists cross to the worker once for all of them. */
export function computeIndicatorSet(
  set: readonly { indicatorId: string; params: IndicatorParamMap }[],
  bars: IndicatorInputBar[],
): Promise<IndicatorResult[]> {
  if (onPageThread(bars)) {
    try {
      return Promise.resolve(set.map((entry) => computeIndicatorSync(entry.indicatorId, bars, entry.params)));
    } catch (failure) {
      return Promise.reject(failure instanceof Error ? failure : new Error(String(failure)));
    }
  }
  return askWorker({ set: [...set], bars }).then((reply) => reply.results ?? set.map(() => ({})));
}
