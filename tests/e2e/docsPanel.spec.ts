// The documentation panel in a narrow column of the gallery: search, open and back, copy, wide tables.

import { expect, test } from './galleryFixtures';
import { scaledTime } from '../support/timeScale';

test.describe('documentation panel', () => {
  test.beforeEach(async ({ page, gallery }) => {
    await page.goto(gallery);
    await page.getByTestId('docs-host').scrollIntoViewIfNeeded();
  });

  test('search, open an article and go back keeping the search text', async ({ page }) => {
    const host = page.getByTestId('docs-host');
    const search = host.getByPlaceholder('Search documentation…');
    await search.fill('  Bars ');
    await expect(host.getByText('4 sections for "Bars".')).toBeVisible();
    await host.getByRole('button', { name: /^Account/ }).click();
    await expect(host).toHaveAttribute('data-active-document', 'account');
    await expect(host.getByRole('heading', { name: 'Snapshot Shape' })).toBeVisible();
    await host.getByRole('button', { name: 'Back to documentation' }).click();
    await expect(host).toHaveAttribute('data-active-document', '');
    await expect(search).toHaveValue('  Bars ');
    await expect(host.getByText('4 sections for "Bars".')).toBeVisible();
  });

  test('copies a code sample and shows the copied state', async ({ page, context }) => {
    await context.grantPermissions(['clipboard-read', 'clipboard-write']);
    const host = page.getByTestId('docs-host');
    await host.getByRole('button', { name: /^Input Parameters/ }).click();
    const block = host.locator('pre').first().locator('..');
    const shown = await block.locator('code').innerText();
    await block.getByRole('button', { name: 'Copy code to clipboard' }).click();
    await expect(block.getByRole('button', { name: 'Copied' })).toBeVisible();
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(shown);
    await expect(block.getByRole('button', { name: 'Copy code to clipboard' })).toBeVisible({ timeout: scaledTime(10_000) });
  });

  test('tables keep their first column on one line and scroll sideways', async ({ page }) => {
    const host = page.getByTestId('docs-host');
    await host.getByRole('button', { name: /^Indicator series/ }).click();
    const boxes = host.locator('table').locator('..');
    await expect(boxes).toHaveCount(2);
    for (const box of await boxes.all()) {
      await expect(box.locator('th').first()).toBeVisible();
      const overflow = await box.evaluate((el) => el.scrollWidth - el.clientWidth);
      expect(overflow).toBeGreaterThan(0);
    }
    // Every first cell's text stays on one line: its line boxes share one top.
    const lineCounts = await host.locator('tbody td:first-child').evaluateAll((cells) =>
      cells.map((cell) => {
        const range = document.createRange();
        range.selectNodeContents(cell);
        return new Set([...range.getClientRects()].map((rect) => Math.round(rect.top))).size;
      }),
    );
    expect(lineCounts).toEqual(Array(13).fill(1));
  });
});
