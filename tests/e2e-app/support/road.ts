// What every road through the program does in its windows: find headings and buttons by their text, wait
// for the main window and the signed-in layout, and keep screenshots once the page has painted.
import type { TestInfo } from '@playwright/test';
import { scaledTime } from '../../support/timeScale.ts';

type Browser = WebdriverIO.Browser;

/** A heading with exactly this text, whatever its level. */
export function headingPath(text: string): string {
  return `//*[self::h1 or self::h2 or self::h3][normalize-space()=${JSON.stringify(text)}]`;
}

export function buttonPath(text: string): string {
  return `//button[normalize-space()=${JSON.stringify(text)}]`;
}

/** The switch whose caption is exactly this text. */
export function switchPath(caption: string): string {
  return `//button[@role="switch"][@aria-labelledby = //*[normalize-space()=${JSON.stringify(caption)}]/@id]`;
}

export async function shot(browser: Browser, info: TestInfo, name: string): Promise<void> {
  await browser.saveScreenshot(info.outputPath(`${name}.png`));
}

/** Waits until the page's images have loaded and two frames have been painted since. */
export async function afterPaint(browser: Browser): Promise<void> {
  await browser.executeAsync((done: () => void) => {
    const images = Array.from(document.images);
    const loaded = Promise.all(
      // An image ends with "load" or "error" ("loadend" is not one of its events): one still loading on a slow
      // machine kept this waiting for good.
      images.map((img) =>
        img.complete
          ? null
          : new Promise((resolve) => {
              img.addEventListener('load', resolve, { once: true });
              img.addEventListener('error', resolve, { once: true });
            }),
      ),
    );
    void loaded.then(() => requestAnimationFrame(() => requestAnimationFrame(() => done())));
  });
}

/** Waits until the splash has handed over and the main window shows. */
export async function waitForMainWindow(browser: Browser): Promise<void> {
  await browser.waitUntil(async () => (await browser.getWindowHandles()).length === 1, {
    timeout: scaledTime(60_000),
    timeoutMsg: 'the splash window did not close',
  });
  await browser.waitUntil(async () => (await browser.execute(() => document.visibilityState)) === 'visible', {
    timeout: scaledTime(10_000),
    timeoutMsg: 'the main window was not shown',
  });
}

/** The signed-in frame: the navigation rail with the dashboard as the current page, and its empty state. */
export async function expectSignedInLayout(browser: Browser): Promise<void> {
  const current = await browser.$('//nav//a[@aria-current="page"]');
  await current.waitForDisplayed({ timeout: scaledTime(30_000), timeoutMsg: 'the signed-in layout did not appear' });
  const href = await browser.execute((link) => link.getAttribute('href'), current as unknown as HTMLElement);
  if (href !== '/') throw new Error(`the current page is ${href}, not the dashboard`);
  await (await browser.$(headingPath('Connect a Trading Account.'))).waitForDisplayed({ timeout: scaledTime(10_000) });
}

/** The user the remote-service stand-in knows from its start. */
export const demoUser = {
  email: process.env.ORV_REMOTE_DEMO_EMAIL ?? 'demo@orvantelix.test',
  password: process.env.ORV_REMOTE_DEMO_PASSWORD ?? 'demo-password',
};

/** Fills the sign-in screen as the user given (the demo user unless told) and sends it. */
export async function submitSignIn(browser: Browser, user: { email: string; password: string } = demoUser): Promise<void> {
  const email = await browser.$('aria/Email/Username');
  await email.waitForDisplayed({ timeout: scaledTime(30_000), timeoutMsg: 'the sign-in screen did not appear' });
  await email.setValue(user.email);
  await (await browser.$('input[type="password"]')).setValue(user.password);
  await (await browser.$(buttonPath('Sign in'))).click();
}

/** Signs in and waits for the signed-in layout of a user without trading accounts. */
export async function signIn(browser: Browser, user: { email: string; password: string } = demoUser): Promise<void> {
  await submitSignIn(browser, user);
  await expectSignedInLayout(browser);
}
