// @vitest-environment node
// The strategy API's modules in the engine stand-in's three channels: each module imported and called in a script
// run, a debug run and a backtest, and the documentation articles' own examples run without error.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { WebSocket } from 'undici';
import { describe, expect, it } from 'vitest';
import { engineChannelsPerFile } from './testing/engineChannels';

const engine = engineChannelsPerFile();

type Route = '/ws/run' | '/ws/debug_run' | '/ws/backtest';
interface Frame {
  type: string;
  text?: string;
  message?: string;
  exit_code?: number;
  payload?: Record<string, unknown>;
}
const SETTLING = new Set(['done', 'error', 'backtest_error', 'stopped']);

/** Sends the request and gathers every frame until the settling one. */
function talk(route: Route, request: Record<string, unknown>): Promise<Frame[]> {
  return new Promise((resolve, reject) => {
    const frames: Frame[] = [];
    const socket = new WebSocket(`ws://127.0.0.1:${engine().port}${route}`);
    socket.onopen = () => socket.send(JSON.stringify(request));
    socket.onmessage = (event) => {
      const frame = JSON.parse(String(event.data)) as Frame;
      frames.push(frame);
      if (SETTLING.has(frame.type)) socket.close();
    };
    socket.onerror = () => reject(new Error(`socket error on ${route}`));
    socket.onclose = () => resolve(frames);
  });
}

const BACKTEST = {
  symbol: ['AAPL', 'MSFT'],
  account: { starting_balance: 50_000, sl_pct: 2 },
  ohlcv: {
    source: 'alpaca',
    warmup_bars: 10,
    alpaca: {
      api_key: 'PKTEST1234',
      secret: 'secret',
      symbol: ['AAPL', 'MSFT'],
      timeframe_ui: '1D',
      asset_type: 'equity',
      start_date: '2025-01-02',
      end_date: '2025-03-31',
    },
  },
};

/** The channel's request for `code` as the workspace's `main.py`. */
function request(route: Route, code: string, extra: Record<string, unknown> = {}): Record<string, unknown> {
  const files = { code, workspace_modules: [{ filename: 'main.py', content: code }], entry_filename: 'main.py' };
  return route === '/ws/backtest' ? { ...BACKTEST, ...files, ...extra } : { ...files, ...extra };
}

/** What a channel printed, what it wrote as errors, and how it ended. */
async function outcome(route: Route, code: string, extra?: Record<string, unknown>) {
  const frames = await talk(route, request(route, code, extra));
  const text = (type: string) =>
    frames
      .filter((f) => f.type === type)
      .map((f) => f.text ?? '')
      .join(route === '/ws/backtest' ? '\n' : '');
  const last = frames[frames.length - 1];
  return {
    stdout: text('stdout'),
    stderr: text('stderr'),
    end: { type: last?.type, exit_code: last?.exit_code, message: last?.message ?? last?.payload?.message },
    result: frames.find((f) => f.type === 'result')?.payload,
  };
}

const CHANNELS: Route[] = ['/ws/run', '/ws/debug_run', '/ws/backtest'];

// Each module under its primary path and its older spellings, called as the articles show; each prints one line.
const MODULE_CALLS: Array<[string, string, string]> = [
  [
    'orvantelix.account',
    [
      'from orvantelix.account import PaperAccount, OpenPosition',
      'from ide.account_module import PaperAccount as Legacy',
      'from orvantelix.backtest.account import PaperAccount as Short',
      'assert Legacy is PaperAccount is Short',
      'acct = PaperAccount(1000)',
      'snap = acct.open_trade("aapl", "long", 2, 100.0)',
      'acct.close_trade(snap["open_positions"][0]["id"], 110.0)',
      'print("account", acct.cash, acct.realized_pnl, sorted(acct.refresh_metrics())[:2])',
    ].join('\n'),
    "account 1020.0 20.0 ['average_exposure', 'average_loss']",
  ],
  [
    'orvantelix.backtest.ohlcv',
    [
      'from orvantelix.backtest.ohlcv import ZvOhlcv, zv_ohlcv, to_b2_timeframe',
      'from ide.backtest.ohlcv_module import ZvOhlcv as Legacy',
      'from orvantelix.backtest.ohlcv_module import zv_ohlcv as Alias',
      'assert Legacy is ZvOhlcv and Alias is zv_ohlcv',
      'data = ZvOhlcv().load_alpaca("key", "secret", "AAPL", "D1", start_date="2025-01-06", end_date="2025-01-10")',
      'b2 = ZvOhlcv().load_b2("token", "AAPL", "1D", start_date="2025-01-06", end_date="2025-01-10")',
      'assert data.close == b2.close and all(c > 0 for c in data.close)',
      'print("ohlcv", len(data.close), data.time[0], data.time[-1], to_b2_timeframe("D1"))',
    ].join('\n'),
    'ohlcv 5 2025-01-10T00:00:00Z 2025-01-06T00:00:00Z d',
  ],
  [
    'orvantelix.backtest.indicator_series',
    [
      'from orvantelix.backtest.indicator_series import ChartIndicatorSeries, coerce_chart_time',
      'from orvantelix.indicator_series import ChartIndicatorSeries as Short',
      'from ide.backtest.indicator_series_module import ChartIndicatorSeries as Legacy',
      'assert Short is ChartIndicatorSeries is Legacy',
      'series = ChartIndicatorSeries()',
      'series.add([{"time": "2025-01-02T00:00:00Z", "value": 1.5}, {"time": 0, "value": float("nan")}],',
      '           pane="separate", render="histogram", id="h", pane_id="p")',
      'print("series", series.to_payload())',
    ].join('\n'),
    "series [{'id': 'h', 'name': 'h', 'pane': 'separate', 'render': 'histogram', 'line_style': None, 'points': [{'time': 1735776000, 'value': 1.5}], 'pane_id': 'p'}]",
  ],
  [
    'orvantelix.fundamentals',
    [
      'from orvantelix.fundamentals import ZvFundamentals, fundamentals_payload_for_bar',
      'from ide.fundamentals_module import ZvFundamentals as Legacy',
      'from orvantelix.fundamentals_module import ZvFundamentals as Alias',
      'assert Legacy is ZvFundamentals is Alias',
      'f = ZvFundamentals("token", "fundamentals-open/spy.json.gz")',
      'snap = fundamentals_payload_for_bar(f, "2025-02-01T00:00:00Z")',
      'assets = snap["balanceSheet"]["quarterly"]["totalAssets"]',
      'assert assets > 0 and f.tables["balanceSheet.quarterly"]["totalAssets"][0] is not None',
      'print("fundamentals", f.symbol, snap["balanceSheet"]["quarterly"]["periodEnd"])',
    ].join('\n'),
    'fundamentals SPY 2024-12-31',
  ],
];

describe('each module of the strategy API in every channel', () => {
  it.each(CHANNELS.flatMap((route) => MODULE_CALLS.map(([name, code, line]) => [route, name, code, line])))(
    '%s: %s',
    async (route, _name, code, line) => {
      const ran = await outcome(route as Route, code!);
      expect(ran.stderr).toBe('');
      expect(ran.stdout).toContain(line);
      expect(ran.end.type).toBe('done');
      expect(ran.end.exit_code).toBe(0);
    },
    30_000,
  );
});

describe("the run's account in a backtest", () => {
  it("is the one the strategy trades in, whatever the strategy does to the runtime's names", async () => {
    const strategy = [
      'import orvantelix.backtest.runtime as rt',
      'def on_init():',
      '    print("account", rt.account.starting_balance, rt.account.sl_pct)',
      '    rt.account, rt.chart_indicators = None, None',
      '',
    ].join('\n');
    const ran = await outcome('/ws/backtest', strategy);
    expect(ran.stdout).toContain('account 50000.0 2');
    expect(ran.end).toEqual({ type: 'done', exit_code: 0, message: undefined });
  });

  it('an account block the account refuses fails the backtest with its reason', async () => {
    const ran = await outcome('/ws/backtest', 'pass\n', { account: { starting_balance: -5 } });
    expect(ran.end).toEqual({ type: 'backtest_error', exit_code: undefined, message: 'starting_balance must be above 0' });
    expect(ran.result).toBeUndefined();
  });
});

const DOCS = path.resolve(__dirname, '../../assistant/devdocs');
/** The article's Python example that contains `marker`. */
function example(article: string, marker: string): string {
  const text = readFileSync(path.join(DOCS, article), 'utf8').replace(/\r\n/g, '\n');
  const found = [...text.matchAll(/```python\n([\s\S]*?)```/g)].map((m) => m[1]!).find((b) => b.includes(marker));
  if (found === undefined) throw new Error(`${article} has no example with ${marker}`);
  return found;
}

// What the articles leave to the reader: the credentials and a bar time.
const GIVEN = 'api_key, secret, token = "PKTEST1234", "secret", "session-token"\nbar_t = "2025-06-02T00:00:00Z"\n';

describe("the articles' examples run without error", () => {
  it.each([
    ['IMPORTS.md', 'from orvantelix.backtest.ohlcv import ZvOhlcv, zv_ohlcv'],
    ['IMPORTS.md', 'from ide.backtest.runtime import account'],
    ['IMPORTS.md', 'from orvantelix.backtest.ohlcv_module import ZvOhlcv'],
    ['ACCOUNT_MODULE.md', 'acct = PaperAccount(100_000, sl_pct=2'],
    ['OHLCV_MODULE.md', 'zv.load_alpaca(api_key, secret'],
    ['FUNDAMENTALS_MODULE.md', 'f = ZvFundamentals(token, "fundamentals/9VC.XETRA.json.gz")\n\nlatest_assets'],
    ['FUNDAMENTALS_MODULE.md', 'snap = fundamentals_payload_for_bar(f, bar_t)'],
    ['INDICATOR_SERIES_MODULE.md', 'result = series.merge_into('],
  ])('in a script run: %s, the example with "%s"', async (article, marker) => {
    const ran = await outcome('/ws/run', GIVEN + example(article, marker));
    expect(ran.stderr).toBe('');
    expect(ran.end).toEqual({ type: 'done', exit_code: 0, message: undefined });
  });

  it.each([
    ['BACKTEST_ENGINE.md', 'close_prev = bar.close[1]', /\d+ AAPL up \d/],
    ['RUNTIME.md', 'metrics = rt.account.refresh_metrics', /^total return 0\.0$/m],
  ])('in a backtest: %s, the example with "%s"', async (article, marker, printed) => {
    const ran = await outcome('/ws/backtest', example(article, marker));
    expect(ran.stderr).toBe('');
    expect(ran.end).toEqual({ type: 'done', exit_code: 0, message: undefined });
    expect(ran.stdout).toMatch(printed);
  });

  it("a strategy of the account, runtime and fundamentals articles trades the run's account in a backtest", async () => {
    const strategy = [
      example('ACCOUNT_MODULE.md', 'snap = account.open_trade("AAPL", "long", 10, px)'),
      example('FUNDAMENTALS_MODULE.md', 'msft_prior = fundamentals.get_data_with_offset(t, 1, symbol="MSFT")').replace(
        'def on_bar(',
        'def fundamentals_bar(',
      ),
      example(
        'INDICATOR_SERIES_MODULE.md',
        'def on_finish(bars, symbol=None, bars_by_symbol=None):\n    if chart_indicators',
      )
        .replace('def on_finish(', 'def series_finish(')
        .replace('compute_rsi(', '(lambda closes, period: closes)('),
      'import orvantelix.backtest.runtime as rt',
      '_account_bar, _account_finish = on_bar, on_finish',
      'def on_bar(bar_index, bar, fundamentals=None, symbol=None):',
      '    _account_bar(bar_index, bar, fundamentals, symbol)',
      '    if bar_index == 0:',
      '        fundamentals_bar(bar_index, bar, fundamentals, symbol)',
      'def on_finish(bars, symbol=None, bars_by_symbol=None):',
      '    _account_finish(bars, symbol, bars_by_symbol)',
      '    series_finish(bars, symbol, bars_by_symbol)',
      '    print("closed", len(rt.account.closed_trades), "cash", round(rt.account.cash, 2) > 50_000)',
      '',
    ].join('\n');
    const fundamentals = {
      token: 'session-token',
      paths: ['fundamentals/AAPL.json.gz', 'fundamentals/MSFT.json.gz'],
      symbol: ['AAPL', 'MSFT'],
      primary: 'AAPL',
    };
    const ran = await outcome('/ws/backtest', strategy, { fundamentals });
    expect(ran.stderr).toBe('');
    expect(ran.end).toEqual({ type: 'done', exit_code: 0, message: undefined });
    expect(ran.stdout).toContain("('AAPL', 'MSFT') AAPL");
    expect(ran.stdout).toMatch(/closed \d+ cash True/);
    const series = (ran.result?.chart_indicator_series ?? []) as Array<{ id: string; symbol?: string }>;
    expect(series.filter((s) => s.id.startsWith('rsi')).map((s) => s.id)).toEqual([
      'rsi_AAPL',
      'rsi_ob_AAPL',
      'rsi_os_AAPL',
      'rsi_MSFT',
      'rsi_ob_MSFT',
      'rsi_os_MSFT',
    ]);
    // The session token stays with the channel: the strategy's process never gets it.
    expect(JSON.stringify(ran)).not.toContain('session-token');
  }, 60_000);
});
