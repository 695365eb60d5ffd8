// The chart's toolbar, indicators and drawings in the built interface against the engine stand-in: indicators
// added from the toolbar (computed in the real worker on 2,000 bars), their panes and chips, editing and
// removing one of two equal ones, drawings by mouse with deletion and Escape, and the screenshot's save.

import { readFileSync } from 'node:fs';
import type { Page } from '@playwright/test';
import { expect, seedPaperAccount, startSignedIn, test } from './appFixtures';
import type { FakeShellHost } from './shellHost';
import { scaledTime } from '../support/timeScale';

test.describe.configure({ timeout: scaledTime(180_000) });
test.use({ viewport: { width: 1600, height: 1000 } });

test.beforeEach(async ({ engine }) => {
  await engine.resetBroker();
});

interface StoredTabs {
  tabs: { tabId: string; indicators: { indicatorId: string; params: Record<string, unknown> }[] }[];
}

function seedTab(shell: FakeShellHost) {
  const tab = { tabId: 't-aapl', asset: 'AAPL', timeframe: 'D1', indicators: [], orvantelixAlgos: [] };
  shell.configFolder.set('chart_tabs.json', JSON.stringify({ tabs: [tab], activeTabId: tab.tabId }));
}

const storedIndicators = (shell: FakeShellHost) =>
  (JSON.parse(shell.configFolder.get('chart_tabs.json') ?? '{"tabs":[]}') as StoredTabs).tabs[0]?.indicators ?? [];

const chartElement = (page: Page) => page.getByTestId('main-price-chart-canvas');

interface Described {
  key: string | null;
  panes: number;
  ranges: ({ from: number; to: number } | null)[];
  applied: { id: string; series: string[] }[];
}
const described = async (page: Page): Promise<Described | null> => {
  const text = await chartElement(page).getAttribute('data-indicators');
  return text ? (JSON.parse(text) as Described) : null;
};

async function openChart(page: Page, shell: FakeShellHost, remote: Parameters<typeof startSignedIn>[2], bars: number) {
  seedTab(shell);
  await startSignedIn(page, shell, remote, '/trade');
  await expect
    .poll(async () => (await chartElement(page).getAttribute('data-series')) ?? '', { timeout: scaledTime(60_000) })
    .toMatch(new RegExp(`^AAPL\\|D1\\|${bars}\\|`));
}

async function addIndicator(page: Page, name: string) {
  await page.getByRole('button', { name: 'Indicators', exact: true }).click();
  await page.getByRole('menuitem', { name: new RegExp(`^${name}`) }).click();
  await page.getByRole('button', { name: 'Add to chart' }).click();
}

/** Green and red histogram pixels in the chart's canvases other than its largest (the price pane). */
function histogramPixels(selector: string): { green: number; red: number } {
  const element = document.querySelector(selector);
  const canvases = element ? Array.from(element.querySelectorAll('canvas')) : [];
  canvases.sort((a, b) => b.width * b.height - a.width * a.height);
  let green = 0;
  let red = 0;
  for (const canvas of canvases.slice(1)) {
    const context = canvas.getContext('2d');
    if (!context || canvas.width === 0 || canvas.height === 0) continue;
    const { data } = context.getImageData(0, 0, canvas.width, canvas.height);
    for (let i = 0; i < data.length; i += 4) {
      const [r, g, b] = [data[i]!, data[i + 1]!, data[i + 2]!];
      if (g > 110 && r < 90 && b < 90) green += 1;
      if (r > 140 && g < 90 && b < 90) red += 1;
    }
  }
  return { green, red };
}

test('indicators from the toolbar: panes with fixed ranges, MACD colours, and one of two equal ones edited and removed', async ({
  page,
  shell,
  remote,
  engine,
}) => {
  await engine.setDefaultBars(2000);
  seedPaperAccount(shell, engine);
  await openChart(page, shell, remote, 2000);
  const workers: string[] = [];
  page.on('worker', (worker) => workers.push(worker.url()));

  await addIndicator(page, 'Relative Strength Index');
  await expect.poll(() => described(page)).toMatchObject({ panes: 2, ranges: [{ from: 0, to: 100 }] });
  expect((await described(page))!.applied).toEqual([{ id: 'rsi', series: ['rsi'] }]);
  // 2,000 bars are computed in the module worker of the built assets.
  expect(workers.some((url) => url.includes('indicatorCompute'))).toBe(true);

  await addIndicator(page, 'MACD');
  await expect.poll(async () => (await described(page))?.applied.map((a) => a.id)).toEqual(['rsi', 'macd']);
  expect((await described(page))!.applied[1]!.series).toEqual(['macd', 'signal', 'histogram']);
  // The pane draws on the chart's next frame after the series arrive: wait for both colours.
  await expect
    .poll(
      async () => {
        const colours = await page.evaluate(histogramPixels, '[data-testid="main-price-chart-canvas"]');
        return colours.green > 20 && colours.red > 20;
      },
      { timeout: scaledTime(30_000) },
    )
    .toBe(true);

  // Two SMAs: the second one with its own length.
  await addIndicator(page, 'Simple Moving Average');
  await page.getByRole('button', { name: 'Indicators', exact: true }).click();
  await page.getByRole('menuitem', { name: /^Simple Moving Average/ }).click();
  await page.getByLabel('Length').fill('50');
  await page.getByRole('button', { name: 'Add to chart' }).click();
  await expect
    .poll(() => storedIndicators(shell).map((i) => `${i.indicatorId}:${i.params.period ?? ''}`))
    .toEqual(['rsi:14', 'macd:', 'sma:20', 'sma:50']);

  // Editing the second opens it seeded with its own parameters.
  await page.getByRole('button', { name: 'Edit SMA (50, close)' }).click();
  await expect(page.getByLabel('Length')).toHaveValue('50');
  await page.getByLabel('Length').fill('60');
  await page.getByRole('button', { name: 'Apply', exact: true }).click();
  await expect.poll(() => storedIndicators(shell).map((i) => i.params.period ?? null)).toEqual([14, null, 20, 60]);

  // Removing the first SMA leaves the second.
  await page.getByRole('button', { name: 'Remove SMA (20, close)' }).click();
  await expect
    .poll(() => storedIndicators(shell).map((i) => `${i.indicatorId}:${i.params.period ?? ''}`))
    .toEqual(['rsi:14', 'macd:', 'sma:60']);
  await expect.poll(async () => (await described(page))?.applied.map((a) => a.id)).toEqual(['rsi', 'macd', 'sma']);
  await expect(page.getByRole('group', { name: 'Active indicators' })).toHaveText(
    'RSI (14, CLOSE)MACD (12, 26, 9, CLOSE)SMA (60, CLOSE)',
  );
});

test('drawings by mouse: a line, a box and a stroke; deletion by click; Escape ends the modes', async ({
  page,
  shell,
  remote,
  engine,
}) => {
  seedPaperAccount(shell, engine);
  await openChart(page, shell, remote, 200);
  const area = page.locator('[data-drawings]');
  const box = (await chartElement(page).boundingBox())!;
  const at = (fx: number, fy: number) => ({ x: box.x + box.width * fx, y: box.y + box.height * fy });
  const draw = page.getByRole('button', { name: 'Draw', exact: true });
  const pick = async (tool: string) => {
    await draw.click();
    await page.getByRole('menuitem', { name: tool, exact: true }).click();
  };

  // The chart drops a click that comes within half a second of the one before (its double-click window, which
  // a busy page stretches), so a chart click is repeated until the chart has taken it; a repeat of a taken
  // click is harmless (the same bar again, or nothing left to delete there).
  const clickUntil = async (point: { x: number; y: number }, taken: () => Promise<void>) => {
    await expect(async () => {
      await page.mouse.click(point.x, point.y);
      await taken();
    }).toPass({ intervals: [700], timeout: scaledTime(30_000) });
  };
  const lineStarted = () => expect(page.getByTestId('line-start-marker')).toBeVisible({ timeout: scaledTime(3_000) });
  const drawn = (counts: string) => () =>
    expect(area).toHaveAttribute('data-drawings', counts, { timeout: scaledTime(3_000) });

  await pick('Line');
  await clickUntil(at(0.3, 0.35), lineStarted);
  await clickUntil(at(0.6, 0.45), drawn('1:0:0'));
  // The mode stays on; Escape before the second click drops the first point and ends it.
  await clickUntil(at(0.4, 0.3), lineStarted);
  await page.keyboard.press('Escape');
  await expect(page.getByTestId('line-start-marker')).toHaveCount(0);
  await expect(draw).toHaveAttribute('aria-pressed', 'false');

  await pick('Box');
  const b1 = at(0.45, 0.25);
  const b2 = at(0.55, 0.4);
  await page.mouse.move(b1.x, b1.y);
  await page.mouse.down();
  await page.mouse.move(b2.x, b2.y, { steps: 6 });
  await page.mouse.up();
  await expect(area).toHaveAttribute('data-drawings', '1:1:0');
  await expect(page.getByTestId('drawing-box')).toHaveCount(1);

  await pick('Free form');
  const s1 = at(0.2, 0.5);
  await page.mouse.move(s1.x, s1.y);
  await page.mouse.down();
  await page.mouse.move(s1.x + 60, s1.y - 30, { steps: 8 });
  await page.mouse.move(s1.x + 120, s1.y + 10, { steps: 8 });
  await page.mouse.up();
  await expect(area).toHaveAttribute('data-drawings', '1:1:1');
  await expect(page.getByTestId('drawing-stroke')).toHaveCount(1);

  // Delete mode: a click on the box's left edge removes the box only, and the mode stays on.
  await pick('Delete line');
  await expect(draw).toHaveAttribute('aria-pressed', 'true');
  const edge = (await page.getByTestId('drawing-box').boundingBox())!;
  await clickUntil({ x: edge.x + 1, y: edge.y + edge.height / 2 }, drawn('1:0:1'));
  await page.keyboard.press('Escape');
  await expect(draw).toHaveAttribute('aria-pressed', 'false');

  await draw.click();
  await page.getByRole('menuitem', { name: 'Clear all lines' }).click();
  await expect(area).toHaveAttribute('data-drawings', '0:0:0');
});

test('a screenshot is saved as a PNG through the save dialog; a cancel writes nothing', async ({
  page,
  shell,
  remote,
  engine,
}) => {
  seedPaperAccount(shell, engine);
  await openChart(page, shell, remote, 200);
  let downloads = 0;
  page.on('download', () => void (downloads += 1));
  const capture = page.getByRole('button', { name: 'Capture', exact: true });

  shell.dialogPath = '/home/user/shot.png';
  await capture.click();
  await expect.poll(() => shell.callsOf('plugin:fs|write_file').length, { timeout: scaledTime(30_000) }).toBe(1);
  const save = shell.callsOf('plugin:dialog|save')[0]!.args;
  expect(save.defaultPath).toMatch(/^chart-\d{13}\.png$/);
  expect(save.filters).toEqual([{ name: 'PNG', extensions: ['png'] }]);
  const bytes = readFileSync(shell.realPath('/home/user/shot.png'));
  expect([...bytes.subarray(0, 8)]).toEqual([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  expect(bytes.length).toBeGreaterThan(10_000);

  shell.dialogPath = null;
  await capture.click();
  await expect.poll(() => shell.callsOf('plugin:dialog|save').length, { timeout: scaledTime(30_000) }).toBe(2);
  await page.waitForTimeout(1000);
  expect(shell.callsOf('plugin:fs|write_file')).toHaveLength(1);
  expect(downloads).toBe(0);
});
