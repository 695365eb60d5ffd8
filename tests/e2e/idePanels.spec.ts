// The IDE's output panel and its log list in Chromium, on the gallery page's IDE panels section: collapsing,
// the virtual list, following the end, expanding rows, and the plotting library loaded on first use.

import type { Page } from '@playwright/test';
import { expect, test } from './galleryFixtures';
import { scaledTime } from '../support/timeScale';

interface OutputApi {
  appendOutputLine(text: string, options?: { variant?: 'default' | 'error' }): void;
  appendOutputPlot(plot: unknown): void;
  clearOutput(): void;
}
type GalleryWindow = Window & { galleryIdeOutput?: OutputApi };

const rowPx = 52;
const overscan = 8;

async function openPanels(page: Page, gallery: string) {
  const errors: string[] = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.goto(gallery);
  await page.getByTestId('ide-bottom-panel').scrollIntoViewIfNeeded();
  await page.waitForFunction(() => (window as GalleryWindow).galleryIdeOutput !== undefined);
  return errors;
}

const append = (page: Page, text: string) =>
  page.evaluate((line) => (window as GalleryWindow).galleryIdeOutput?.appendOutputLine(line), text);

const logList = (page: Page) => page.getByTestId('ide-bottom-panel').getByRole('list');
const rows = (page: Page) => page.getByTestId('ide-bottom-panel').locator('[data-log-row]');

/** Distance of the list's scroll position from its end. */
const fromEnd = (page: Page) => logList(page).evaluate((el) => el.scrollHeight - el.scrollTop - el.clientHeight);

async function fill(page: Page, count: number) {
  await append(page, Array.from({ length: count }, (_, i) => `line ${i + 1}`).join('\n'));
  await expect(rows(page).last()).toHaveText(new RegExp(`line ${count}$`));
  await expect.poll(() => fromEnd(page)).toBeLessThanOrEqual(1);
}

test.describe('IDE panels', () => {
  test('the panel starts collapsed and the first line expands it', async ({ page, gallery }) => {
    const errors = await openPanels(page, gallery);
    const panel = page.getByTestId('ide-bottom-panel');
    await expect(panel.getByRole('button', { name: 'Expand output panel' })).toBeVisible();
    await expect(panel.getByRole('tab')).toHaveCount(0);
    expect((await panel.boundingBox())?.height).toBeLessThan(60);
    await append(page, 'Hello from the strategy.');
    await expect(panel.getByRole('button', { name: 'Collapse output panel' })).toBeVisible();
    await expect(panel.getByText('Hello from the strategy.')).toBeVisible();
    await expect(panel.getByRole('tab', { name: 'Logs' })).toHaveAttribute('aria-selected', 'true');
    expect(errors).toEqual([]);
  });

  test('with 500 rows only the rows in view and the 8 beyond exist', async ({ page, gallery }) => {
    await openPanels(page, gallery);
    await fill(page, 500);
    const list = logList(page);
    const height = await list.evaluate((el) => el.clientHeight);
    const inView = Math.ceil(height / rowPx) + 1;
    const drawn = await list
      .locator('[role="listitem"]')
      .evaluateAll((items) => items.map((item) => Number(item.getAttribute('aria-posinset'))));
    expect(drawn.length).toBeGreaterThanOrEqual(Math.floor(height / rowPx));
    expect(drawn.length).toBeLessThanOrEqual(inView + overscan);
    // At the end: the last row and a contiguous run before it.
    expect(Math.max(...drawn)).toBe(500);
    expect(Math.min(...drawn)).toBe(500 - drawn.length + 1);
    expect(Math.min(...drawn)).toBeLessThanOrEqual(500 - Math.floor(height / rowPx) - overscan + 1);

    await list.evaluate((el) => el.scrollTo(0, 200 * 52));
    await expect.poll(() => rows(page).first().textContent()).toMatch(/line 19[0-9]$/);
    expect(await rows(page).count()).toBeLessThanOrEqual(inView + 2 * overscan);
  });

  test('a burst of rows at the end scrolls once, 120 ms after the last', async ({ page, gallery }) => {
    await openPanels(page, gallery);
    await fill(page, 40);
    const trace = await logList(page).evaluate(async (list) => {
      const output = (window as GalleryWindow).galleryIdeOutput;
      const scrolls: { at: number; top: number }[] = [];
      list.addEventListener('scroll', () => scrolls.push({ at: performance.now(), top: list.scrollTop }), { passive: true });
      // Changes of the drawn rows stand for the commits of new lines (and follow each scroll).
      const changes: number[] = [];
      const observer = new MutationObserver(() => changes.push(performance.now()));
      observer.observe(list, { childList: true });
      const appends: number[] = [];
      for (let i = 0; i < 20; i += 1) {
        appends.push(performance.now());
        output?.appendOutputLine(`burst ${i + 1}`);
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
      await new Promise((resolve) => setTimeout(resolve, 1500));
      observer.disconnect();
      return { scrolls, appends, changes };
    });
    const last = trace.appends[trace.appends.length - 1] ?? 0;
    const moves = trace.scrolls.filter((scroll, i) => scroll.top !== (trace.scrolls[i - 1]?.top ?? -1));
    // The list moves only once its rows have been still for 120 ms: on an idle machine the lines come 50 ms
    // apart and that happens once, after the last; a loaded machine may hold a commit back longer, and each
    // such pause may move it once more.
    const pauses = trace.changes.slice(1).filter((at, i) => at - (trace.changes[i] ?? 0) >= 120).length;
    expect(moves.length).toBeGreaterThanOrEqual(1);
    expect(moves.length).toBeLessThanOrEqual(1 + pauses);
    expect((moves[moves.length - 1]?.at ?? 0) - last).toBeGreaterThanOrEqual(120);
    expect(await fromEnd(page)).toBeLessThanOrEqual(1);
    await expect(rows(page).last()).toHaveText(/burst 20$/);
  });

  test('after the user scrolls up the next row leaves the view, the one after returns it to the end', async ({
    page,
    gallery,
  }) => {
    await openPanels(page, gallery);
    await fill(page, 60);
    const list = logList(page);
    await list.hover();
    await page.mouse.wheel(0, -600);
    await expect.poll(() => fromEnd(page)).toBeGreaterThan(400);
    const top = await list.evaluate((el) => el.scrollTop);
    await append(page, 'next');
    await page.waitForTimeout(600);
    expect(await list.evaluate((el) => el.scrollTop)).toBe(top);
    await append(page, 'after');
    await expect.poll(() => fromEnd(page)).toBeLessThanOrEqual(1);
    await expect(rows(page).last()).toHaveText(/after$/);
  });

  test('one row at a time expands', async ({ page, gallery }) => {
    await openPanels(page, gallery);
    const long = (word: string) => `${word} ${'x'.repeat(400)}`;
    await append(page, [long('first'), long('second'), 'short'].join('\n'));
    const panel = page.getByTestId('ide-bottom-panel');
    await expect(panel.getByRole('button', { name: 'Expand log line' })).toHaveCount(2);
    const expanded = panel.locator('[data-log-row][data-expanded]');
    await panel.getByRole('button', { name: 'Expand log line' }).first().click();
    await expect(expanded).toHaveCount(1);
    await expect(expanded).toContainText('first');
    const tall = await expanded.evaluate((el) => el.getBoundingClientRect().height);
    expect(tall).toBeGreaterThan(rowPx);
    // The list gives the expanded row its measured height, so the next row starts below it.
    await expect
      .poll(() =>
        panel
          .locator('[role="listitem"]')
          .nth(1)
          .evaluate((el) => parseFloat(getComputedStyle(el).height)),
      )
      .toBeGreaterThanOrEqual(rowPx);
    await panel.getByRole('button', { name: 'Expand log line' }).first().click();
    await expect(expanded).toHaveCount(1);
    await expect(expanded).toContainText('second');
    await panel.getByRole('button', { name: 'Collapse log line' }).click();
    await expect(expanded).toHaveCount(0);
  });

  test('a plotly figure with a dark paper is drawn on white; its chunk is fetched only then, from the page', async ({
    page,
    gallery,
  }) => {
    // Parsing the library (5 MB) takes a second on an idle machine and far longer on a loaded one.
    test.setTimeout(scaledTime(180_000));
    const requests: string[] = [];
    page.on('request', (request) => requests.push(request.url()));
    // Under the main page's script policy: the library must draw without eval and without other origins.
    await page.route(gallery, async (route) => {
      const response = await route.fetch();
      await route.fulfill({
        response,
        headers: {
          ...response.headers(),
          'content-security-policy': "script-src 'self'; object-src 'none'; base-uri 'none'",
        },
      });
    });
    await page.addInitScript(() => {
      document.addEventListener('securitypolicyviolation', (event) => {
        throw new Error(`script policy refused ${event.violatedDirective} ${event.blockedURI}`);
      });
    });
    const errors = await openPanels(page, gallery);
    await append(page, 'before the plot');
    await expect(rows(page)).toHaveCount(1);
    const scriptsBefore = requests.filter((url) => url.endsWith('.js'));
    expect(scriptsBefore.some((url) => /plotly/i.test(url))).toBe(false);

    await page.evaluate(() =>
      (window as GalleryWindow).galleryIdeOutput?.appendOutputPlot({
        kind: 'plotly',
        figure: {
          data: [{ type: 'scatter', x: [1, 2, 3], y: [2, 1, 3] }],
          layout: { paper_bgcolor: '#111111', plot_bgcolor: '#222222' },
        },
      }),
    );
    const svg = page.getByTestId('ide-bottom-panel').locator('.js-plotly-plot svg.main-svg').first();
    await expect(svg).toBeVisible({ timeout: scaledTime(120_000) });
    await expect(svg).toHaveCSS('background-color', 'rgb(255, 255, 255)');
    // The colours plotly drew with, as it resolved them on the figure's element.
    const drawnColours = await page
      .getByTestId('ide-bottom-panel')
      .locator('.js-plotly-plot')
      .first()
      .evaluate((el) => {
        const layout = (el as unknown as { _fullLayout: { paper_bgcolor: string; plot_bgcolor: string } })._fullLayout;
        return [layout.paper_bgcolor, layout.plot_bgcolor];
      });
    expect(drawnColours).toEqual(['#ffffff', '#ffffff']);

    const origin = new URL(page.url()).origin;
    const loaded = requests.filter((url) => !scriptsBefore.includes(url) && url.endsWith('.js'));
    expect(loaded.some((url) => /plotly/i.test(url))).toBe(true);
    expect(requests.filter((url) => !url.startsWith('data:')).every((url) => url.startsWith(`${origin}/`))).toBe(true);
    expect(errors).toEqual([]);
  });
});
