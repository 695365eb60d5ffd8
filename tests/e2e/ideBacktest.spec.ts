// Backtests from the IDE against the engine and remote-service stand-ins: a real run of the strategy over the
// seeded bars and its exception with the traceback, every way a single backtest settles, Stop, the broker token of
// an OAuth account fetched right before the run, and no credential left in the page's storage or a log post.

import type { Page } from '@playwright/test';
import type { ChannelScenarioStep, EngineSubstitute } from '../../substitutes/py-core/launch';
import type { RemoteSubstitute } from '../../substitutes/remote/launch';
import { expect, paperAccount, test } from './appFixtures';
import { backtestRange, submitBacktest, twoSymbolPayload } from './ideBacktestSetup';
import { backtestRequests, openBacktestIde, testEntryOf } from './ideWorkbenchSetup';
import { operate } from './ideWorkspaceHooks';
import type { FakeShellHost } from './shellHost';
import { scaledTime } from '../support/timeScale';

test.describe.configure({ timeout: scaledTime(120_000) });

const ROOT = '/home/user/backtests';

const strategy = [
  'from orvantelix.inputs import params',
  '',
  'def on_init():',
  '    print("fast window", params.FAST)',
  '    if params.FAST < 1:',
  '        raise ValueError("window must be positive")',
  '',
  'def on_bar(bar_index, bar, fundamentals=None, symbol=None):',
  '    pass',
  '',
  'def on_finish(bars, symbol=None, bars_by_symbol=None):',
  '    print("walked", len(bars), "bars of", symbol)',
  '',
].join('\n');

const range = backtestRange;
const keyPairPayload = twoSymbolPayload;
const oauthPayload = {
  ...keyPairPayload,
  ohlcv: { source: 'alpaca', warmup_bars: 45, alpaca: { oauth_token: '', paper: true, symbol: ['AAPL'], ...range } },
};

interface Entry {
  running?: boolean;
  success?: { symbol?: string; trades?: unknown[]; ohlcv?: { bars?: unknown[]; bars_by_symbol?: Record<string, unknown> } };
  error?: string;
}

/** Signed in on the IDE with `main.py` open in a linked folder, the given accounts stored. */
const openIde = (
  page: Page,
  shell: FakeShellHost,
  remote: RemoteSubstitute,
  engine: EngineSubstitute,
  code: string,
  accounts?: Record<string, unknown>[],
) => openBacktestIde(page, shell, remote, engine, { 'main.py': code, 'helper.py': 'X = 1\n' }, { root: ROOT, accounts });

const submit = submitBacktest;

/** The test entry of main.py, as of the workbench's last render (a settled run may not have rendered yet). */
const entry = (page: Page) => testEntryOf<Entry>(page);

const output = (page: Page) => page.getByRole('region', { name: 'Output panel' });

test('a strategy runs over the seeded bars: its prints, the result of both symbols, the request sent, and its exception', async ({
  page,
  shell,
  remote,
  engine,
}) => {
  await openIde(page, shell, remote, engine, strategy);
  await submit(page, keyPairPayload);
  const result = await entry(page);
  expect(result?.error).toBeUndefined();
  expect(result?.success?.ohlcv?.bars?.length).toBeGreaterThan(40);
  expect(Object.keys(result?.success?.ohlcv?.bars_by_symbol ?? {})).toEqual(['AAPL', 'MSFT']);
  await expect(output(page)).toContainText('fast window 3');
  await expect(output(page)).toContainText(/walked \d+ bars of AAPL/);
  await expect(page.getByRole('tab', { name: 'Test Results' })).toHaveAttribute('aria-selected', 'true');
  const pane = page.getByRole('region', { name: 'Test results' });
  await expect(pane.getByRole('heading', { name: 'Backtest result — main.py' })).toBeVisible();
  await expect(pane.getByRole('tab')).toHaveText(['AAPL', 'MSFT']);

  const [request] = (await backtestRequests(engine)) as Record<string, unknown>[];
  expect(request).toMatchObject({
    code: strategy,
    entry_filename: 'main.py',
    inputs: keyPairPayload.inputs,
    ohlcv: { alpaca: { api_key: paperAccount.apiKey } },
  });
  expect((request!.workspace_modules as { filename: string }[]).map((m) => m.filename).sort()).toEqual([
    'helper.py',
    'main.py',
  ]);

  // Other windows give other trades, the same windows the same ones.
  const trades = result?.success?.trades;
  await submit(page, { ...keyPairPayload, inputs: [{ name: 'FAST', type: 'int', value: '2' }] });
  await expect.poll(async () => (await entry(page))?.success?.trades).not.toEqual(trades);
  await submit(page, keyPairPayload);
  await expect.poll(async () => (await entry(page))?.success?.trades).toEqual(trades);

  // A strategy raising ValueError: its type, message and traceback in the output, the message in the entry.
  await submit(page, { ...keyPairPayload, inputs: [{ name: 'FAST', type: 'int', value: '0' }] });
  await expect.poll(() => entry(page)).toEqual({ error: 'window must be positive' });
  await expect(output(page)).toContainText('[ValueError] window must be positive');
  await expect(output(page)).toContainText('Traceback (most recent call last):');
  await expect(output(page)).toContainText('raise ValueError("window must be positive")');
  const failed = page.getByRole('region', { name: 'Test results error' });
  await expect(failed.getByRole('heading')).toHaveText('Backtest failed — main.py');
  await expect(failed.locator('pre')).toHaveText('window must be positive');
});

test('each way a single backtest settles, and Stop, in the output and in the tab entry', async ({
  page,
  shell,
  remote,
  engine,
}) => {
  await openIde(page, shell, remote, engine, strategy);
  const progress = { frame: { type: 'progress', payload: { phase: 'single', current: 1, total: 2 } } };
  const result = { frame: { type: 'result', payload: { symbol: 'AAPL', trades: [] } } };
  const cases: { steps: ChannelScenarioStep[]; entry: Entry; line?: string }[] = [
    {
      steps: [progress, result, { frame: { type: 'done', exit_code: 0 } }],
      entry: { success: { symbol: 'AAPL', trades: [] } },
    },
    { steps: [{ frame: { type: 'done', exit_code: 0 } }], entry: { error: 'No backtest results were returned.' } },
    {
      steps: [result, { close: 1000 }],
      entry: { error: 'Connection closed before backtest finished' },
      line: 'Connection closed before backtest finished',
    },
    {
      steps: [result, { frame: { type: 'error', message: 'No bars for ZZZZ' } }],
      entry: { error: 'No bars for ZZZZ' },
      line: 'No bars for ZZZZ',
    },
    {
      steps: [result, { frame: { type: 'done', exit_code: 3 } }],
      entry: { error: 'Backtest exited with code 3' },
      line: 'Backtest exited with code 3',
    },
    {
      steps: [{ frame: { type: 'stderr', text: 'engine warning' } }, { frame: { type: 'done', exit_code: 3 } }],
      entry: { error: 'No backtest results were returned.' },
      line: 'engine warning',
    },
  ];
  for (const shape of cases) {
    await engine.setChannelScenario('/ws/backtest', shape.steps);
    await submit(page, keyPairPayload);
    await expect.poll(() => entry(page)).toEqual(shape.entry);
    if (shape.line !== undefined) await expect(output(page)).toContainText(shape.line);
  }

  // Stop ends the backtest in flight.
  await engine.setChannelScenario('/ws/backtest', [
    { frame: { type: 'progress', payload: { phase: 'single', current: 1, total: 4 } } },
    { await: { type: 'never sent' } },
  ]);
  const settled = submit(page, keyPairPayload);
  await expect(page.getByRole('status', { name: 'Waiting for test results' })).toBeVisible();
  await expect(output(page).getByTestId('output-progress')).toContainText('Bar 1/4 (25%)');
  await expect.poll(() => entry(page)).toEqual({ running: true });
  // Another file brought to the front: the Test Results view stays on the running one.
  await operate(page, `w.handleSelect(window.__orvTestHooks.ideWorkspace.tabs.find((t) => t.title === 'helper.py').tabId);`);
  await page.getByRole('tab', { name: 'Test Results' }).click();
  const running = page.getByRole('region', { name: 'Test results running' });
  await expect(running.getByRole('heading')).toHaveText('Running backtest — main.py');
  await expect(running).toContainText('Results Loading, Waiting for engine…');
  await page.getByRole('button', { name: 'Stop backtest' }).click();
  await settled;
  await expect.poll(() => entry(page)).toEqual({ error: 'Stopped by user.' });
  await expect(output(page)).toContainText('Backtest stopped by user.');
  await expect(page.getByRole('button', { name: 'Stop backtest' })).toHaveCount(0);
  await expect(page.getByRole('region', { name: 'Test results' }).getByRole('heading')).toHaveText('Result for helper.py');
  await operate(page, `w.handleSelect(window.__orvTestHooks.ideWorkspace.tabs.find((t) => t.title === 'main.py').tabId);`);

  // A tab deleted while its backtest runs gets no entry.
  await engine.setChannelScenario('/ws/backtest', [{ delay_ms: 1500 }, { frame: { type: 'done', exit_code: 0 } }]);
  const deleted = submit(page, keyPairPayload);
  await expect(page.getByRole('status', { name: 'Waiting for test results' })).toBeVisible();
  await operate(page, `w.deleteTab(window.__orvTestHooks.ideWorkspace.tabs.find((t) => t.title === 'main.py').tabId);`);
  await deleted;
  const results = await page.evaluate(() =>
    (window as unknown as { __orvTestHooks: { ideTestResults(): unknown } }).__orvTestHooks.ideTestResults(),
  );
  expect(results).toEqual({});

  // Leaving the IDE ends the backtest in flight: its socket closes and the run settles.
  await engine.setChannelScenario('/ws/backtest', [{ await: { type: 'never sent' } }]);
  const left = submit(page, keyPairPayload);
  await expect(page.getByRole('status', { name: 'Waiting for test results' })).toBeVisible();
  await page.getByRole('navigation').getByRole('link', { name: 'Trade' }).click();
  await page
    .getByRole('dialog')
    .getByRole('button', { name: /^Continue/ })
    .click();
  await expect(page).toHaveURL(/\/trade$/);
  await left;
});

/** An OAuth link of the demo user at the remote stand-in, made as the broker's approval would. */
async function oauthLink(remote: RemoteSubstitute): Promise<string> {
  const { token } = await remote.openSession();
  const call = (path: string, body?: unknown) =>
    fetch(`${remote.url}/api/v1/alpaca/oauth${path}`, {
      method: body === undefined ? 'GET' : 'POST',
      headers: { Authorization: token, 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
  await call('/start', { return_url: 'orvantelix://app/open', connection_label: 'Linked' });
  const [attempt] = await remote.oauthAttempts();
  await remote.oauthCallback(attempt!.state);
  const pending = (await (await call('/pending-account')).json()) as { link_id: string };
  return pending.link_id;
}

const oauthAccount = (linkId: string) => ({
  id: 'e2e-oauth-account',
  name: 'Linked',
  broker: 'Alpaca',
  alpaca_auth: 'oauth',
  zv_oauth_link_id: linkId,
  is_default: true,
  torvane_active: true,
  added_at: '2026-01-01T00:00:00.000Z',
});

test('an OAuth account sends a fresh broker token; a failed fetch sends nothing; no credential is stored or logged', async ({
  page,
  shell,
  remote,
  engine,
}) => {
  await remote.oauthReset();
  const linkId = await oauthLink(remote);
  await openIde(page, shell, remote, engine, strategy, [oauthAccount(linkId)]);
  await submit(page, oauthPayload);
  await expect.poll(async () => (await entry(page))?.success).toBeDefined();
  const [request] = (await backtestRequests(engine)) as { ohlcv: { alpaca: { oauth_token: string; paper: boolean } } }[];
  const sentToken = request!.ohlcv.alpaca.oauth_token;
  expect(sentToken).toMatch(/^stand-in-/);
  expect(request!.ohlcv.alpaca.paper).toBe(true);

  // The link is gone at the remote service: the token fetch fails and no request reaches the engine.
  await remote.oauthReset();
  await submit(page, oauthPayload);
  await expect.poll(async () => (await entry(page))?.error).toBeTruthy();
  const refused = (await entry(page))?.error;
  expect(await backtestRequests(engine)).toHaveLength(1);
  await expect(output(page)).toContainText(refused!);

  const stored = await page.evaluate(() => JSON.stringify([{ ...localStorage }, { ...sessionStorage }]));
  const posts = JSON.stringify(await remote.logPosts());
  for (const secret of [sentToken, paperAccount.apiKey, paperAccount.secret, shell.secrets.get('session_token')!]) {
    expect(stored).not.toContain(secret);
    expect(posts).not.toContain(secret);
  }
});

test('the backtest channel serves only the application, and writes only flat file names', async ({ page, engine }) => {
  await engine.resetChannels();
  const talk = (address: string, request: unknown) =>
    page.evaluate(
      ({ address, request }) =>
        new Promise<string[]>((resolve) => {
          const seen: string[] = [];
          const socket = new WebSocket(address);
          socket.onopen = () => socket.send(JSON.stringify(request));
          socket.onmessage = (event) => seen.push(String(event.data));
          socket.onerror = () => seen.push('error');
          socket.onclose = () => resolve(seen);
        }),
      { address, request },
    );
  const address = `ws://127.0.0.1:${engine.port}/ws/backtest`;
  const request = {
    ...keyPairPayload,
    code: strategy,
    entry_filename: 'main.py',
    workspace_modules: [
      { filename: 'main.py', content: strategy },
      { filename: '../outside.py', content: 'x = 1' },
    ],
  };

  // A page of another origin (here one without an origin of its own) is refused before anything runs.
  await page.goto('about:blank');
  expect(await talk(address, request)).toEqual(['error']);
  expect(await backtestRequests(engine)).toEqual([]);

  await page.goto('/support');
  const frames = (await talk(address, request)).map((text) => JSON.parse(text) as { type: string; message?: string });
  expect(frames).toEqual([{ type: 'error', message: 'Refused workspace file: "../outside.py" is not a flat file name' }]);
});
