// Measurements of the backtest request and result. The socket is a stand-in that opens at once and answers
// from memory, so the figures are the interface's own work: building, copying and serialising the request, and
// parsing the result frame and handing it on.

import { buildBacktestPayload } from '../../web/ide/backtest/backtestRequest';
import { runBacktestSocket, type BacktestSocketLike } from '../../web/ide/backtest/backtestSocket';
import { runSingleBacktest } from '../../web/ide/workbench/backtestFlow';
import type { IdeTab } from '../../web/workspace/naming/types';
import { answeringSocket, benchFlowDeps } from '../support/backtestSocket';
import { figureLine } from '../support/figures';
import { measure } from '../support/timing';

declare const test: (name: string, fn: () => void | Promise<void>) => void;

const MODULES = 500;
const MODULE_BYTES = 20 * 1024;
const BARS = 100_000;

/** A socket answering `done` (with `reply` first) to the request, whose size it notes. */
const socketAnswering = (reply: string | null, sent: { bytes: number }) =>
  answeringSocket((data) => {
    sent.bytes = data.length;
    return reply;
  });

const report = (name: string, times: number[], limit: number) =>
  console.log(figureLine(name, times, { limit, digits: 2, width: 64 }));

const line = 'x = "' + 'a'.repeat(60) + '"\n';
const tabs: IdeTab[] = Array.from({ length: MODULES }, (_, i) => ({
  tabId: `t${i}`,
  title: `module_${i}.py`,
  content: line.repeat(Math.ceil(MODULE_BYTES / line.length)).slice(0, MODULE_BYTES),
  folderId: null,
}));

const deps = (openSocket: () => BacktestSocketLike) => benchFlowDeps(openSocket);

test('backtest request and result', async () => {
  const args = {
    source: 'b2',
    zvToken: 'bench-token',
    symbols: ['AAPL', 'MSFT'],
    timeframeUi: 'd',
    startDate: '2020-01-01',
    endDate: '2024-01-01',
    account: { starting_balance: 100000 },
    inputs: [{ name: 'FAST', type: 'int', value: '5' }],
  };
  const context = { text: tabs[0]!.content, activeTab: tabs[0]!, tabs, folders: [], account: undefined, tabId: 't0' };
  const sent = { bytes: 0 };
  const requestOnly = deps(socketAnswering(null, sent));
  report(
    `build and send one request (${MODULES} modules of 20 KB)`,
    await measure(30, () => runSingleBacktest(buildBacktestPayload(args), context, requestOnly)),
    50,
  );
  if (sent.bytes < MODULES * MODULE_BYTES) throw new Error('the request did not carry the workspace');

  const bars = Array.from({ length: BARS }, (_, i) => ({
    t: new Date(Date.UTC(2000, 0, 1) + i * 60_000).toISOString(),
    open: 100 + (i % 7),
    high: 101 + (i % 7),
    low: 99 + (i % 7),
    close: 100.5 + (i % 7),
    volume: 1000 + i,
  }));
  const frame = JSON.stringify({
    type: 'result',
    payload: { symbol: 'AAPL', ohlcv: { bars }, trades: [], equity_history: bars.map((b) => b.close) },
  });
  let received: unknown;
  const options = { onResult: (payload: unknown) => (received = payload) };
  const parseTimes: number[] = [];
  await measure(15, async () => {
    const socket = socketAnswering(null, sent)();
    const run = runBacktestSocket({}, options, {
      socketUrl: async () => 'ws://bench',
      openSocket: () => socket,
      report: () => undefined,
    });
    await new Promise((resolve) => setTimeout(resolve, 0));
    const start = performance.now();
    socket.onmessage?.({ data: frame });
    parseTimes.push(performance.now() - start);
    socket.onmessage?.({ data: '{"type":"done","exit_code":0}' });
    await run;
  });
  if ((received as { ohlcv: { bars: unknown[] } }).ohlcv.bars.length !== BARS) throw new Error('result not taken in');
  // The three warm-up calls are not counted.
  report(
    `take in a result frame of ${BARS.toLocaleString('en')} bars (${(frame.length / 1e6).toFixed(1)} MB)`,
    parseTimes.slice(3).sort((a, b) => a - b),
    300,
  );
});
