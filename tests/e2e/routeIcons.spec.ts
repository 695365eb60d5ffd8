// Every icon of the main routes draws, signed out and signed in with a paper account and a chart tab: none of
// them is an empty box.

import type { Page } from '@playwright/test';
import { expect, seedPaperAccount, startSignedIn, test } from './appFixtures';
import { blankIcons } from './blankIcons';
import { chartTab, seedTabs } from './chartTabSeeds';
import { scaledTime } from '../support/timeScale';

test.describe.configure({ timeout: scaledTime(180_000) });

const routes = [
  '/',
  '/trade',
  '/orvan-telix',
  '/auto-trading',
  '/sarnevolt',
  '/account',
  '/notifications',
  '/settings',
  '/support',
];

async function settled(page: Page) {
  await page.waitForLoadState('networkidle');
  await page.evaluate(() => document.fonts.ready);
}

test('the sign-in page draws its icons', async ({ page, shell }) => {
  void shell;
  await page.goto('/');
  await expect(page.getByRole('heading', { name: 'Log in to your account' })).toBeVisible();
  await settled(page);
  const { blank, icons } = await blankIcons(page);
  expect(blank).toEqual([]);
  expect(icons).toBeGreaterThan(0);
});

test('every main route draws its icons', async ({ page, shell, remote, engine }) => {
  seedPaperAccount(shell, engine);
  seedTabs(shell, [chartTab('t-aapl', 'AAPL')], 't-aapl');
  await startSignedIn(page, shell, remote, '/');
  const found: string[] = [];
  for (const route of routes) {
    await page.goto(route);
    await expect(page.getByRole('navigation')).toBeVisible();
    await settled(page);
    const { blank, icons } = await blankIcons(page);
    // The frame alone (header, sidebar) shows icons on every route.
    expect(icons, route).toBeGreaterThan(5);
    found.push(...blank.map((where) => `${route}: ${where}`));
  }
  expect(found).toEqual([]);
});

test('the IDE draws its icons with the right sidebar expanded on each of its tabs', async ({ page, shell, remote }) => {
  await startSignedIn(page, shell, remote, '/orvan-telix');
  await page.getByRole('button', { name: 'Expand sidebar' }).click();
  const found: string[] = [];
  for (const name of ['Documentation', 'Orvantelix AI']) {
    const tab = page.getByRole('tab', { name });
    await tab.click();
    await expect(tab).toHaveAttribute('aria-selected', 'true');
    await settled(page);
    const { blank } = await blankIcons(page);
    found.push(...blank.map((where) => `${name}: ${where}`));
  }
  expect(found).toEqual([]);
});
