// The messages between the page and the indicator worker, and the worker's side of them.
import {
  computeIndicatorSync,
  type IndicatorInputBar,
  type IndicatorParamMap,
  type IndicatorResult,
} from './indicatorCompute';

export interface IndicatorRequest {
  requestId: number;
  indicatorId: string;
  bars: IndicatorInputBar[];
  params: IndicatorParamMap;
}

/** Several indicators over one bar list: the bars cross to the worker once. */
export interface IndicatorSetRequest {
  requestId: number;
  set: { indicatorId: string; params: IndicatorParamMap }[];
  bars: IndicatorInputBar[];
}

export type IndicatorReply =
  | { requestId: number; result: IndicatorResult }
  | { requestId: number; results: IndicatorResult[] }
  | { requestId: number; error: string };

function fieldsOf(data: unknown): Record<string, unknown> {
  return data !== null && typeof data === 'object' ? (data as Record<string, unknown>) : {};
}

/** The worker's answer to one message; it keeps nothing between messages. */
export function answerIndicatorRequest(data: unknown): IndicatorReply {
  const { requestId, indicatorId, bars, params, set } = fieldsOf(data);
  try {
    if (Array.isArray(set)) {
      const list = (bars ?? []) as IndicatorInputBar[];
      const results = set.map((entry) => {
        const { indicatorId: id, params: entryParams } = fieldsOf(entry);
        return computeIndicatorSync(id as string, list, (entryParams ?? {}) as IndicatorParamMap);
      });
      return { requestId: requestId as number, results };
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

/** Reads a reply the way the page does: missing data reads as nothing. */
export function readIndicatorReply(data: unknown): {
  requestId: unknown;
  result?: IndicatorResult;
  results?: IndicatorResult[];
  error?: string;
} {
  const { requestId, result, results, error } = fieldsOf(data);
  return {
    requestId,
    result: result !== null && typeof result === 'object' ? (result as IndicatorResult) : undefined,
    results: Array.isArray(results) ? (results as IndicatorResult[]) : undefined,
    error: typeof error === 'string' ? error : undefined,
  };
}
