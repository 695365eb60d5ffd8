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
  /** What the focus looks like, for the report. */
  seen: string;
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
  return page.evaluate(async () => {
    const element = document.activeElement as HTMLElement | null;
    if (!element || element === document.body) return null;
    // The look once the control's own transitions (some animate the outline too) have run.
    await Promise.all(element.getAnimations({ subtree: true }).map((animation) => animation.finished.catch(() => null)));
    const name =
      element.getAttribute('aria-label') || element.textContent?.trim() || element.getAttribute('placeholder') || '';
    const visible = (color: string) => color !== 'transparent' && !/rgba\([^)]*,\s*0\)$/.test(color);
    // A ring drawn outside the box must not be cut off by a clipping ancestor.
    const clipper = (reach: number) => {
      const box = element.getBoundingClientRect();
      for (let up = element.parentElement; up; up = up.parentElement) {
        const overflow = getComputedStyle(up);
        if (overflow.overflowX === 'visible' && overflow.overflowY === 'visible') continue;
        const clip = up.getBoundingClientRect();
        if (
          box.left - reach < clip.left - 0.5 ||
          box.top - reach < clip.top - 0.5 ||
          box.right + reach > clip.right + 0.5 ||
          box.bottom + reach > clip.bottom + 0.5
        )
          return `${up.tagName.toLowerCase()}.${up.className}`;
      }
      return null;
    };
    const style = getComputedStyle(element);
    let ring: string | null = null;
    const width = parseFloat(style.outlineWidth);
    const outline = `outline ${style.outlineStyle} ${style.outlineWidth} ${style.outlineColor} offset ${style.outlineOffset}`;
    let seen = outline;
    if (style.outlineStyle !== 'none' && width >= 1 && visible(style.outlineColor)) {
      const clippedBy = clipper(Math.max(0, parseFloat(style.outlineOffset) + width));
      if (clippedBy === null) ring = outline;
      else seen += `, cut off by ${clippedBy}`;
    } else if (element.matches('input, textarea, select')) {
      // A text field shows the focus on the frame around it: the nearest ancestor whose border colour changes.
      const frames: HTMLElement[] = [];
      for (let up = element.parentElement; up && frames.length < 3; up = up.parentElement) frames.push(up);
      const focused = frames.map((frame) => getComputedStyle(frame).borderColor);
      const transitions = frames.map((frame) => frame.style.transition);
      for (const frame of frames) frame.style.transition = 'none';
      element.blur();
      const blurred = frames.map((frame) => getComputedStyle(frame).borderColor);
      element.focus({ preventScroll: true });
      frames.forEach((frame, i) => (frame.style.transition = transitions[i] ?? ''));
      const at = focused.findIndex((color, i) => color !== blurred[i] && visible(color));
      if (at >= 0) ring = `frame ${focused[at]}`;
    }
    return { id: element.dataset.orvTab ?? '', name, ring, seen: ring ?? seen };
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
  const withoutRing = stops.filter((stop) => stop.ring === null).map((stop) => `${stop.name}: ${stop.seen}`);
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
