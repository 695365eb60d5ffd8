// A backtest socket stand-in for the benches: it opens as soon as its handlers are set and answers the request
// from memory (with the reply given for it, then `done`), so the figures are the interface's own work.

import type { BacktestSocketLike } from '../../web/ide/backtest/backtestSocket';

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
