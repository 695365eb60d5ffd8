// What the memory bench's scenes need of a browser, so that the same steps drive the built program and its
// peers: WebDriver for the program and MiniBrowser (WebKitWebDriver), Playwright for Chromium.
import type { Page } from '@playwright/test';

type Browser = WebdriverIO.Browser;

/** Long enough for a loaded machine; a scene that hangs still fails well within the run. */
const WAIT_MS = 300_000;

export interface SceneDriver {
  /** Clicks the element at `xpath` once it can be clicked. */
  click(xpath: string, what: string): Promise<void>;
  /** Clicks the element at `xpath` from the page's script: it may be scrolled out of view. */
  clickInPage(xpath: string, what: string): Promise<void>;
  /** Types `text` into the field at `xpath` once it is shown. */
  fill(xpath: string, text: string, what: string): Promise<void>;
  exists(xpath: string): Promise<boolean>;
  /** Runs `fn` in the page with one argument that can be sent as JSON. */
  evaluate<T, A>(fn: (arg: A) => T, arg: A): Promise<T>;
}

/** Waits until `check` holds, asking again every quarter second. */
export async function waitUntil(
  check: () => Promise<boolean>,
  what: string,
  timeoutMs = WAIT_MS,
  seen: () => string = () => '',
): Promise<void> {
  const end = Date.now() + timeoutMs;
  for (;;) {
    if (await check()) return;
    if (Date.now() > end) throw new Error(`timed out: ${what}${seen() === '' ? '' : ` (${seen()})`}`);
    await new Promise((resolve) => setTimeout(resolve, 250));
  }
}

export function webDriverScenes(browser: Browser): SceneDriver {
  return {
    async click(xpath, what) {
      const element = await browser.$(xpath);
      await element.waitForClickable({ timeout: WAIT_MS, timeoutMsg: `${what} could not be clicked` });
      await element.click();
    },
    async clickInPage(xpath, what) {
      const element = await browser.$(xpath);
      await element.waitForExist({ timeout: WAIT_MS, timeoutMsg: `no ${what}` });
      await browser.execute((node) => (node as unknown as HTMLElement).click(), element);
    },
    async fill(xpath, text, what) {
      const element = await browser.$(xpath);
      await element.waitForDisplayed({ timeout: WAIT_MS, timeoutMsg: `no ${what}` });
      await element.setValue(text);
    },
    exists: async (xpath) => (await browser.$(xpath)).isExisting(),
    evaluate: <T, A>(fn: (arg: A) => T, arg: A) =>
      browser.execute(fn as (arg: unknown) => unknown, arg as unknown) as Promise<T>,
  };
}

export function playwrightScenes(page: Page): SceneDriver {
  const at = (xpath: string) => page.locator(`xpath=${xpath}`).first();
  return {
    click: (xpath) => at(xpath).click({ timeout: WAIT_MS }),
    async clickInPage(xpath) {
      await at(xpath).waitFor({ state: 'attached', timeout: WAIT_MS });
      await at(xpath).evaluate((element) => (element as HTMLElement).click());
    },
    fill: (xpath, text) => at(xpath).fill(text, { timeout: WAIT_MS }),
    exists: async (xpath) => (await at(xpath).count()) > 0,
    evaluate: <T, A>(fn: (arg: A) => T, arg: A) =>
      page.evaluate(fn as (arg: unknown) => unknown, arg as unknown) as Promise<T>,
  };
}
