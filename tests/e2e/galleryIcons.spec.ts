// Every icon of every gallery page draws: none of them is an empty box.

import { readdirSync } from 'node:fs';
import path from 'node:path';
import type { Page } from '@playwright/test';
import { blankIcons } from './blankIcons';
import { expect, test } from './galleryFixtures';
import { webFolder } from './sharedBuild';

const pages = readdirSync(path.join(webFolder, 'gallery')).filter((name) => name.endsWith('.html'));

/** What a page needs before it shows its content; most show it at once. */
const preparations: Record<string, (page: Page) => Promise<void>> = {
  // The Files sidebar bench shows its sidebar once its workspace holds the files and it is told to.
  'sidebar-bench.html': async (page) => {
    await page.waitForFunction(() => (window as unknown as { sidebarBench: { ready: boolean } }).sidebarBench.ready);
    await page.evaluate(() => (window as unknown as { sidebarBench: { mount(): Promise<number> } }).sidebarBench.mount());
  },
};

async function open(page: Page, url: string, name = 'index.html') {
  await page.setViewportSize({ width: 1280, height: 900 });
  await page.goto(url);
  await preparations[name]?.(page);
  await expect(page.locator('#root > *').first()).toBeAttached();
  await page.waitForLoadState('networkidle');
  await page.evaluate(() => document.fonts.ready);
}

test('the gallery has its pages', () => {
  expect(pages).toContain('index.html');
  expect(pages.length).toBeGreaterThan(3);
});

for (const name of pages) {
  for (const theme of name === 'index.html' ? (['dark', 'light'] as const) : (['dark'] as const)) {
    test(`every icon of gallery/${name} draws (${theme} theme)`, async ({ page, gallery, shell }) => {
      void shell;
      await open(page, `${gallery.replace('gallery/index.html', `gallery/${name}`)}?theme=${theme}`, name);
      const { blank, icons } = await blankIcons(page);
      test.info().annotations.push({ type: 'icons', description: String(icons) });
      expect(blank).toEqual([]);
    });
  }
}

test('the kit gallery draws the icons of its open dialog and menu', async ({ page, gallery }) => {
  await open(page, gallery);
  const before = await blankIcons(page);
  expect(before.blank).toEqual([]);
  expect(before.icons).toBeGreaterThan(5);
  await page.getByRole('button', { name: 'Open modal' }).click();
  await expect(page.getByRole('dialog')).toBeVisible();
  const inDialog = await blankIcons(page);
  expect(inDialog.blank).toEqual([]);
  expect(inDialog.icons).toBeGreaterThan(before.icons);
  await page.keyboard.press('Escape');
  await expect(page.getByRole('dialog')).toHaveCount(0);
  await page.getByRole('button', { name: 'Chart menu' }).click();
  await expect(page.getByRole('menuitemradio', { name: '1 day' })).toBeVisible();
  const inMenu = await blankIcons(page);
  expect(inMenu.blank).toEqual([]);
  expect(inMenu.icons).toBeGreaterThan(before.icons);
});
