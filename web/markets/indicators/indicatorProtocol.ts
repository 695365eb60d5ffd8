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

export type IndicatorReply = { requestId: number; result: IndicatorResult } | { requestId: number; error: string };

function fieldsOf(data: unknown): Record<string, unknown> {
  return data !== null && typeof data === 'object' ? (data as Record<string, unknown>) : {};
}

/** The worker's answer to one message; it keeps nothing between messages. */
export function answerIndicatorRequest(data: unknown): IndicatorReply {
  const { requestId, indicatorId, bars, params } = fieldsOf(data);
  try {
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
export function readIndicatorReply(data: unknown): { requestId: unknown; result?: IndicatorResult; error?: string } {
  const { requestId, result, error } = fieldsOf(data);
  return {
    requestId,
    result: result !== null && typeof result === 'object' ? (result as IndicatorResult) : undefined,
    error: typeof error === 'string' ? error : undefined,
  };
}
