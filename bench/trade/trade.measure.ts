// The trade manager with 1,000 open positions and 1,000 open orders of the paper account in the engine
// stand-in's book: the time from showing the open trades until both sections have drawn their rows (the rows
// in view; the tables mount only those), and after one order was cancelled, the time from the refreshed
// answer's arrival until the tables have drawn without its row (the click-to-drawn time, engine included, is
// reported beside it).

import { expect, paperAccount, seedPaperAccount, startSignedIn, test } from '../../tests/e2e/appFixtures';
import { figureLine } from '../support/figures';

const RUNS = Number(process.env.BENCH_RUNS ?? 7);
const OPEN_LIMIT_MS = 600;
const RELOAD_LIMIT_MS = 50;

const summary = (name: string, times: number[], limit: number) => console.log(figureLine(name, times, { limit }));

test('the trade manager draws 1,000 positions and 1,000 orders', async ({ page, shell, remote, engine }) => {
  await engine.resetBroker();
  await engine.setUniverse(1000);
  const keys = { api_key: paperAccount.apiKey, secret: paperAccount.secret, paper: true };
  const post = async (route: string, body: object) =>
    (await (
      await fetch(`${engine.url}${route}`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ ...keys, ...body }),
      })
    ).json()) as Record<string, unknown>;
  const symbols = ((await post('/symbols', { type: 'equity' })).symbols as { symbol: string }[]).map((s) => s.symbol);
  for (const symbol of symbols.slice(0, 1000)) {
    await post('/place-order', { symbol, side: 'buy', order_type: 'market', time_in_force: 'day', qty: 1 });
  }
  const orderIds: string[] = [];
  for (let i = 0; i < 1000; i++) {
    const answer = await post('/place-order', {
      symbol: 'AAPL',
      side: 'buy',
      order_type: 'limit',
      time_in_force: 'gtc',
      qty: 1,
      limit_price: 1 + (i % 50) / 100,
    });
    orderIds.push((answer.order as { id: string }).id);
  }
  seedPaperAccount(shell, engine);
  shell.configFolder.set(
    'chart_tabs.json',
    JSON.stringify({
      tabs: [{ tabId: 't', asset: 'Chart', timeframe: 'D1', indicators: [], orvantelixAlgos: [] }],
      activeTabId: 't',
    }),
  );
  await startSignedIn(page, shell, remote, '/trade');
  const manager = page.getByTestId('trade-manager');
  await manager.getByRole('button', { name: /Trade Manager/ }).click();
  await expect(page.getByTestId('trade-manager-badge')).toContainText('1000 Positions | 1000 Orders', { timeout: 120_000 });

  const opened: number[] = [];
  for (let run = 0; run < RUNS; run++) {
    await manager.getByRole('tab', { name: 'History' }).click();
    await expect(manager.getByRole('button', { name: /Open positions/ })).toHaveCount(0);
    const time = await page.evaluate(async () => {
      const t0 = performance.now();
      const section = document.querySelector('[data-testid="trade-manager"]')!;
      [...section.querySelectorAll<HTMLElement>('[role="tab"]')].find((t) => t.textContent === 'Open Trades')!.click();
      while (!document.getElementById('trades-positions-heading')) await new Promise(requestAnimationFrame);
      document.getElementById('trades-positions-heading')!.click();
      document.getElementById('trades-orders-heading')!.click();
      // Drawn: the body holds all records, and the rows in view are mounted (none while it lies below the view).
      const drawn = (name: string) => {
        const body = document.querySelector(`table[aria-label="${name}"] tbody[data-row-count="1000"]`);
        if (!body) return false;
        if (body.getBoundingClientRect().top >= window.innerHeight) return true;
        return body.querySelector('tr[data-row-index]') !== null;
      };
      while (!drawn('Open positions') || !drawn('Pending orders')) await new Promise(requestAnimationFrame);
      await new Promise(requestAnimationFrame);
      return performance.now() - t0;
    });
    opened.push(time);
  }
  summary('trade manager, both sections of 1,000 rows', opened, OPEN_LIMIT_MS);

  // The answer's arrival: the end of its body, read through the shell's HTTP commands or the page's fetch.
  await page.evaluate(() => {
    const marks = window as unknown as { __answerAt?: number };
    const shell = (window as unknown as { __ORVANTELIX__?: { invoke(key: string, args: unknown): Promise<unknown> } })
      .__ORVANTELIX__;
    if (shell) {
      const invoke = shell.invoke.bind(shell);
      shell.invoke = async (key, args) => {
        const answer = await invoke(key, args);
        if (key === 'plugin:http|fetch_read_body' && (answer as { done?: boolean } | null)?.done) {
          marks.__answerAt = performance.now();
        }
        return answer;
      };
    }
    const pageFetch = window.fetch.bind(window);
    window.fetch = async (input, init) => {
      const response = await pageFetch(input, init);
      void response
        .clone()
        .arrayBuffer()
        .then(() => (marks.__answerAt = performance.now()));
      return response;
    };
  });
  const reloaded: number[] = [];
  const clicked: number[] = [];
  for (let run = 0; run < RUNS; run++) {
    await post('/cancel-order', { order_id: orderIds[run] });
    const [fromAnswer, fromClick] = await page.evaluate(async (expected: number) => {
      const marks = window as unknown as { __answerAt?: number };
      const count = () =>
        document.querySelector('table[aria-label="Pending orders"] tbody')?.getAttribute('data-row-count') ?? '';
      const t0 = performance.now();
      marks.__answerAt = undefined;
      document.querySelector<HTMLElement>('button[aria-label="Refresh open trades"]')!.click();
      while (count() !== String(expected)) await new Promise(requestAnimationFrame);
      await new Promise(requestAnimationFrame);
      const end = performance.now();
      return [end - (marks.__answerAt ?? t0), end - t0];
    }, 999 - run);
    reloaded.push(fromAnswer);
    clicked.push(fromClick);
  }
  summary('reload with one change (answer to drawn)', reloaded, RELOAD_LIMIT_MS);
  summary('reload with one change (click to drawn, engine answer included)', clicked, RELOAD_LIMIT_MS);
});
