// The AutoTrading page alone at its route, over 200 chart tabs that each hold one attached algo with its
// forward run active, its bulk status poll answered by the engine stand-in (whose port is in the page's
// backend_port.json). Every commit of the page is timed by React's profiler, from the start of its render to
// the end of its commit (layout effects included), and marked when the page's one-second clock caused it.

import { Profiler, type ProfilerOnRenderCallback } from 'react';
import { createRoot } from 'react-dom/client';
import { MemoryRouter } from 'react-router';
import { AutoTradingPage } from '../../../web/forward';
import { memoryColorModeStore, ThemeProvider } from '../../../web/frame';
import type { AttachedAlgo, ChartTab } from '../../../web/markets/tabs/chartTabModel';
import { useChartTabStore } from '../../../web/markets/tabs/chartTabStore';
import '../../../web/frame/styles.css';

const ALGOS = 200;
const CLOCK_MS = 1000;

interface Commit {
  at: number;
  clock: boolean;
  render: number;
  total: number;
}

// The page's clock is its one-second interval; a commit that follows its call is a tick's commit.
let clockFired = false;
const nativeSetInterval = window.setInterval.bind(window);
window.setInterval = ((handler: TimerHandler, ms?: number, ...args: unknown[]) =>
  nativeSetInterval(
    typeof handler === 'function' && ms === CLOCK_MS
      ? (...given: unknown[]) => {
          clockFired = true;
          (handler as (...a: unknown[]) => void)(...given);
        }
      : handler,
    ms,
    ...args,
  )) as typeof window.setInterval;

const commits: Commit[] = [];
const longTasks: number[] = [];
new PerformanceObserver((list) => {
  for (const entry of list.getEntries()) longTasks.push(entry.duration);
}).observe({ type: 'longtask', buffered: false });

const onRender: ProfilerOnRenderCallback = (_id, _phase, actualDuration, _base, startTime) => {
  const end = performance.now();
  commits.push({ at: end, clock: clockFired, render: actualDuration, total: end - startTime });
  clockFired = false;
};

const symbols = ['AAPL', 'MSFT', 'NVDA', 'AMZN', 'TSLA', 'META', 'GOOGL', 'BTC/USD', 'ETH/USD', 'SPY'];

function chartTab(n: number): ChartTab {
  const algo: AttachedAlgo = {
    id: `zv-algo-${n}`,
    bundlePath: `/workspace/bundles/strategy-${n % 7}.morvex.json`,
    label: '',
    forwardParams: { fast: { type: 'int', value: String(5 + (n % 10)) }, slow: { type: 'int', value: '30' } },
    fundamentalsPaths: n % 5 === 0 ? ['fundamentals/AAPL.json.gz'] : [],
    includeFactors: n % 2 === 0,
    timerIntervalMs: n % 3 === 0 ? 45_000 : null,
    forwardRunActive: true,
    forwardRunError: null,
    attachedAtMs: Date.now() - n * 61_000,
    forwardRunStartedAtMs: Date.now() - n * 60_000,
  };
  return {
    tabId: `tab-${n}`,
    asset: symbols[n % symbols.length]!,
    timeframe: ['1Min', '5Min', '1Hour', 'D1'][n % 4]!,
    indicators: [],
    orvantelixAlgos: [algo],
    fundamentalsSymbolOverride: n % 9 === 0 ? 'MSFT' : null,
  };
}

const bench = {
  /** Starts a bulk job on the engine stand-in through its forward-run socket, as the hub would. */
  startBulkJob(port: number): Promise<void> {
    return new Promise((resolve, reject) => {
      const socket = new WebSocket(`ws://127.0.0.1:${port}/ws/forward_run`);
      socket.onerror = () => reject(new Error('the forward-run socket failed'));
      socket.onopen = () =>
        socket.send(
          JSON.stringify({
            action: 'bulk_start',
            bulk_run_id: 'bench-bulk',
            target_mode: 'listed',
            equity_symbols: symbols.slice(0, 7),
            crypto_symbols: symbols.slice(7, 9),
            timeframe_ui: '5Min',
            period_minutes: 5,
          }),
        );
      socket.onmessage = (event) => {
        if (String(event.data).includes('"bulk_started"')) resolve();
      };
    });
  },
  /** Opens every forward-run card's details, one click each. */
  expandAll(): number {
    const buttons = [...document.querySelectorAll<HTMLButtonElement>('button[aria-label="Expand strategy details"]')];
    for (const button of buttons) button.click();
    return buttons.length;
  },
  reset() {
    commits.length = 0;
    longTasks.length = 0;
  },
  result() {
    return { commits: [...commits], longTasks: [...longTasks] };
  },
};
(window as unknown as { autoTradingBench: typeof bench }).autoTradingBench = bench;

useChartTabStore.getState().setChartTabs(Array.from({ length: ALGOS }, (_, n) => chartTab(n)));

createRoot(document.getElementById('root')!).render(
  <ThemeProvider defaultTheme="dark" configStore={memoryColorModeStore({ default_color_mode: 'dark' })}>
    <MemoryRouter initialEntries={['/autotrading']}>
      {/* The page fills the window as a column, as the program's content area holds it. */}
      <div style={{ display: 'flex', flexDirection: 'column', height: '100%' }}>
        <Profiler id="autotrading" onRender={onRender}>
          <AutoTradingPage />
        </Profiler>
      </div>
    </MemoryRouter>
  </ThemeProvider>,
);
