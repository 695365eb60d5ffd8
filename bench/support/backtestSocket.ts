// A backtest socket stand-in for the benches: it opens as soon as its handlers are set and answers the request
// from memory (with the reply given for it, then `done`), so the figures are the interface's own work.

import { runBacktestSocket, type BacktestSocketLike } from '../../web/ide/backtest/backtestSocket';
import type { BacktestFlowDeps } from '../../web/ide/workbench/backtestFlow';

export function answeringSocket(reply: (request: string) => string | null): () => BacktestSocketLike {
  return () => {
    const socket: BacktestSocketLike = {
      onopen: null,
      onmessage: null,
      onerror: null,
      onclose: null,
      send(data: string) {
        const answer = reply(data);
        queueMicrotask(() => {
          if (answer !== null) socket.onmessage?.({ data: answer });
          socket.onmessage?.({ data: '{"type":"done","exit_code":0}' });
        });
      },
      close() {},
    };
    queueMicrotask(() => socket.onopen?.({}));
    return socket;
  };
}

/** The workbench's dependencies with no output, no token fetch and the backtest channel on the given socket. */
export const benchFlowDeps = (
  openSocket: () => BacktestSocketLike,
  overrides: Partial<BacktestFlowDeps> = {},
): BacktestFlowDeps => ({
  appendOutputLine: () => undefined,
  appendOutputPlot: () => undefined,
  clearOutput: () => undefined,
  setBacktestProgress: () => undefined,
  clearBacktestProgress: () => undefined,
  setEntry: () => undefined,
  showTestResults: () => undefined,
  setPending: () => undefined,
  stop: { requested: false, controller: null },
  attachToken: async () => undefined,
  runSocket: (request, options) =>
    runBacktestSocket(request, options, { socketUrl: async () => 'ws://bench', openSocket, report: () => undefined }),
  ...overrides,
});
