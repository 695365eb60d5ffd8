// Keyboard use of the sign-in screen and the signed-in frame: Tab reaches every control that can take the focus,
// and each one shows where the focus is.
import type { Page } from '@playwright/test';
import { expect, test } from './appFixtures';

test.describe.configure({ timeout: 60_000 });

const demo = { email: 'demo@orvantelix.test', password: 'demo-password' };

interface Stop {
  id: string;
  name: string;
  ring: string | null;
}

/** Marks every control a Tab can reach (visible, enabled, not taken out of the order) and gives their ids. */
async function markFocusable(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const selector =
      'a[href], button, input, select, textarea, summary, [tabindex], [contenteditable="true"], [contenteditable=""]';
    const ids: string[] = [];
    let next = 0;
    for (const element of Array.from(document.querySelectorAll<HTMLElement>(selector))) {
      if (element.tabIndex < 0 || element.matches(':disabled') || element.closest('[inert]')) continue;
      const box = element.getBoundingClientRect();
      if (box.width === 0 || box.height === 0 || getComputedStyle(element).visibility === 'hidden') continue;
      const id = element.dataset.orvTab ?? `t${next++}`;
      element.dataset.orvTab = id;
      ids.push(id);
    }
    return ids;
  });
}

/**
 * The focused control and how it shows the focus: its own outline, or, for a text field, the frame around it
 * changing colour. Null when nothing shows.
 */
async function focusedStop(page: Page): Promise<Stop | null> {
  return page.evaluate(() => {
    const element = document.activeElement as HTMLElement | null;
    if (!element || element === document.body) return null;
    const name =
      element.getAttribute('aria-label') ?? element.textContent?.trim() ?? element.getAttribute('placeholder') ?? '';
    const visible = (color: string) => color !== 'transparent' && !/rgba\([^)]*,\s*0\)$/.test(color);
    const style = getComputedStyle(element);
    let ring: string | null = null;
    if (style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 1 && visible(style.outlineColor)) {
      ring = `outline ${style.outlineWidth} ${style.outlineColor}`;
    } else if (element.matches('input, textarea, select') && element.parentElement) {
      const frame = element.parentElement;
      const focused = getComputedStyle(frame).borderColor;
      // The frame's colour without the focus: measured with the transitions off, then everything put back.
      const transition = frame.style.transition;
      frame.style.transition = 'none';
      element.blur();
      const blurred = getComputedStyle(frame).borderColor;
      element.focus({ preventScroll: true });
      frame.style.transition = transition;
      if (focused !== blurred && visible(focused)) ring = `frame ${focused}`;
    }
    return { id: element.dataset.orvTab ?? '', name, ring };
  });
}

/** Presses Tab from the top of the page until the focus comes round again; gives the stops in order. */
async function tabRound(page: Page, expected: number): Promise<Stop[]> {
  await page.evaluate(() => {
    (document.activeElement as HTMLElement | null)?.blur();
    window.getSelection()?.removeAllRanges();
  });
  const stops: Stop[] = [];
  for (let presses = 0; presses < expected + 5; presses++) {
    await page.keyboard.press('Tab');
    const stop = await focusedStop(page);
    if (stop === null) continue; // the page itself, between two rounds
    if (stops.some((seen) => seen.id === stop.id)) break;
    stops.push(stop);
  }
  return stops;
}

async function expectEveryControlReachedWithARing(page: Page): Promise<void> {
  const focusable = await markFocusable(page);
  expect(focusable.length).toBeGreaterThan(3);
  const stops = await tabRound(page, focusable.length);
  expect(stops.map((stop) => stop.id).sort()).toEqual([...focusable].sort());
  const withoutRing = stops.filter((stop) => stop.ring === null).map((stop) => stop.name);
  expect(withoutRing, 'controls that do not show the focus').toEqual([]);
}

test('the sign-in screen: Tab reaches every control, each with a visible focus ring', async ({ page, shell }, testInfo) => {
  void shell;
  await page.goto('/');
  await expect(page.getByRole('heading', { name: 'Log in to your account' })).toBeVisible();
  await expectEveryControlReachedWithARing(page);

  // The ones a user asked about by name, reached by keyboard alone.
  for (const name of ['Toggle password visibility', 'Forgot password?']) {
    const control = page.getByRole('button', { name, exact: true });
    await control.focus();
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Tab');
    await expect(control).toBeFocused();
    expect((await focusedStop(page))?.ring, name).toMatch(/^outline /);
  }
  await page.screenshot({ path: testInfo.outputPath('sign-in-focus.png') });
});

test('the signed-in frame: Tab reaches every control, each with a visible focus ring', async ({ page, shell }, testInfo) => {
  void shell;
  await page.goto('/');
  await page.getByLabel('Email/Username').fill(demo.email);
  await page.getByLabel('Password', { exact: true }).fill(demo.password);
  await page.getByRole('button', { name: 'Sign in' }).click();
  const rail = page.getByRole('navigation');
  await expect(rail).toBeVisible();
  await expectEveryControlReachedWithARing(page);

  // The rail's links by keyboard: focus shows and Enter follows the link.
  const trade = rail.getByRole('link', { name: 'Trade' });
  await trade.focus();
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Tab');
  await expect(trade).toBeFocused();
  expect((await focusedStop(page))?.ring).toMatch(/^outline /);
  await page.screenshot({ path: testInfo.outputPath('rail-focus.png') });

  // An app menu opened from the keyboard stays open on Escape.
  const file = page.getByRole('menubar').getByRole('button', { name: 'File' });
  await file.focus();
  await page.keyboard.press('Enter');
  await expect(page.getByRole('menuitem').first()).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(page.getByRole('menuitem').first()).toBeVisible();
});
