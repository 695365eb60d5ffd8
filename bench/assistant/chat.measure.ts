// A saved chat of 1,000 messages opened in the assistant tab in Chromium, and keystrokes in its message box.

import type { Page } from '@playwright/test';
import { expect, test } from '../../tests/e2e/galleryFixtures';
import type { ChatBenchHooks } from '../../web/gallery/chatBenchHooks';
import { figureLine } from '../support/figures';

const OPENS = Number(process.env.CHAT_BENCH_OPENS ?? 5);
const KEYS = 'crossover window 20';

const bench = (page: Page) => ({
  open: () => page.evaluate(() => (window as unknown as { chatBench: ChatBenchHooks }).chatBench.open()),
  close: () => page.evaluate(() => (window as unknown as { chatBench: ChatBenchHooks }).chatBench.close()),
  keystrokes: () => page.evaluate(() => (window as unknown as { chatBench: ChatBenchHooks }).chatBench.takeKeystrokes()),
});

const report = (label: string, values: number[], target: number) =>
  console.log(figureLine(label, values, { limit: target, goal: 'target', width: 62 }));

async function load(page: Page, url: string) {
  await page.goto(url);
  await page.waitForFunction(() => (window as unknown as { chatBench?: ChatBenchHooks }).chatBench?.ready);
}

/** Types into the message box after a few warming keys; answers the timings of the counted keystrokes. */
async function typeInBox(page: Page) {
  const box = page.getByLabel('Message input');
  await box.click();
  await page.keyboard.type('warm', { delay: 50 });
  await page.keyboard.press('Control+A');
  await page.keyboard.press('Backspace');
  // The warming keys' frames come first.
  await page.waitForTimeout(300);
  await bench(page).keystrokes();
  await page.keyboard.type(KEYS, { delay: 60 });
  await expect(box).toHaveValue(KEYS);
  const keys = await bench(page).keystrokes();
  expect(keys).toHaveLength(KEYS.length);
  return keys;
}

test('a saved chat of 1,000 messages: opening it and typing beside it', async ({ page, galleryBuild }) => {
  test.setTimeout(300_000);
  await load(page, `${galleryBuild.origin}/gallery/chat-bench.html`);
  const { messages, savedChars } = await page.evaluate(() => {
    const { messages, savedChars } = (window as unknown as { chatBench: ChatBenchHooks }).chatBench;
    return { messages, savedChars };
  });
  console.log(`saved chat: ${messages} messages, ${savedChars} characters of JSON`);

  // The first opening compiles and warms the page's code and is not counted.
  const opens: number[] = [];
  for (let run = -1; run < OPENS; run++) {
    const ms = await bench(page).open();
    if (run >= 0) opens.push(ms);
    if (run < OPENS - 1) await bench(page).close();
  }
  const keys = await typeInBox(page);

  // The same keystrokes beside a chat of two messages, for comparison.
  await load(page, `${galleryBuild.origin}/gallery/chat-bench.html?messages=2`);
  await bench(page).open();
  const peerKeys = await typeInBox(page);

  const handled = (list: typeof keys) => list.map((key) => key.handledMs);
  const painted = (list: typeof keys) => list.map((key) => key.paintedMs);
  report('open the chat: load, live form, first paint', opens, 1000);
  report('keystroke: keydown to handled', handled(keys), 16);
  report('keystroke: keydown to the next frame', painted(keys), 16);
  report('peer, 2-message chat: keydown to handled', handled(peerKeys), 16);
  report('peer, 2-message chat: keydown to the next frame', painted(peerKeys), 16);
});
