// The AI provider client in Chromium, loaded from source by the development server, against the AI-provider
// stand-in: once as inside the shell (the browser-test shell host answers the shell's HTTP service from Node,
// as the shell does natively) and once in a plain page (the page's own fetch, across origins). The pages get
// the stand-in's address as the desktop host hands it over in automation runs.

import type { Browser, Page } from '@playwright/test';
import { standInKey, startAiProviderSubstitute, type AiProviderSubstitute } from '../../substitutes/ai-provider/launch';
import { useDevServer, type DevServer } from './devServer';
import { expect, test } from './fixtures';
import { installShellHost, type FakeShellHost } from './shellHost';
import { scaledTime } from '../support/timeScale';

let ai: AiProviderSubstitute;
let dev: DevServer;
const pages: Page[] = [];
let host: FakeShellHost | undefined;

test.describe.configure({ mode: 'serial', timeout: scaledTime(120_000) });

test.beforeAll(async () => {
  test.setTimeout(scaledTime(180_000));
  dev = await useDevServer();
  ai = await startAiProviderSubstitute({ env: { ORV_AI_ALLOWED_ORIGINS: dev.url } });
});

test.afterAll(async () => {
  await Promise.all(pages.map((page) => page.close()));
  host?.dispose();
  await Promise.all([dev?.stop(), ai?.stop()]);
});

test.beforeEach(async () => {
  await ai.reset();
});

async function openPage(browser: Browser, inShell: boolean): Promise<Page> {
  const page = await browser.newPage();
  pages.push(page);
  if (inShell) host = await installShellHost(page);
  await page.addInitScript((origin) => {
    Object.defineProperty(window, '__ORVANTELIX_AI_PROVIDER_ORIGIN__', { value: origin });
  }, ai.url);
  await page.goto(`${dev.url}/`);
  return page;
}

interface Outcome {
  text?: string;
  deltas: string[];
  error?: string;
  status?: number;
  origin: string;
}

/** What the page posts to the remote client log, from now on (answered here, so it never leaves the machine). */
async function recordClientLog(page: Page): Promise<string[]> {
  const posts: string[] = [];
  await page.route('**/api/v1/misc/log', async (route) => {
    posts.push(route.request().postData() ?? '');
    await route.fulfill({ json: { success: true }, headers: { 'access-control-allow-origin': '*' } });
  });
  return posts;
}

/** Posts a text to the client log from the page, as any part of the interface may while a request runs. */
function logFromPage(page: Page, text: string): Promise<void> {
  return page.evaluate(async (line) => {
    const frame = await import(/* @vite-ignore */ '/frame/failures/clientLog.ts' as string);
    await frame.logRemoteError(line, 'Assistant');
  }, text);
}

/** Sends one request from the page; the deltas so far stay readable on the page while it runs. */
function send(page: Page, options: { apiKey?: string } = {}): Promise<Outcome> {
  return page.evaluate(
    async ({ apiKey }) => {
      const client = await import(/* @vite-ignore */ '/assistant/core/providerClient.ts' as string);
      const origin = await import(/* @vite-ignore */ '/assistant/core/providerOrigin.ts' as string);
      const deltas: string[] = [];
      const record = window as unknown as { e2eDeltas: string[] };
      record.e2eDeltas = deltas;
      const outcome: Outcome = { deltas, origin: origin.aiProviderOrigin() as string };
      try {
        const reply = (await client.sendAnthropicMessages({
          apiKey,
          system: 'CORE\n\nYou are Orvantelix’s **in-IDE coding assistant (Chat mode)**.',
          messages: [{ role: 'user', content: 'Hello' }],
          onTextDelta: (text: string) => deltas.push(text),
        })) as { text: string };
        outcome.text = reply.text;
      } catch (error) {
        // A transport failure is the transport's own error, which the shell gives as a text.
        outcome.error = error instanceof Error ? error.message : String(error);
        outcome.status = (error as { status?: number }).status;
      }
      return outcome;
    },
    { apiKey: options.apiKey ?? standInKey },
  );
}

for (const inShell of [true, false]) {
  test.describe(inShell ? 'through the shell host HTTP service' : "through the page's fetch", () => {
    let page: Page;
    test.beforeAll(async ({ browser }) => {
      page = await openPage(browser, inShell);
    });

    test('the deltas reach the callback in order, before the stream ends', async () => {
      await ai.script({ reply: 'abcdefgh', chunk_size: 2, hold: true });
      const sending = send(page);
      await expect
        .poll(() => page.evaluate(() => (window as unknown as { e2eDeltas?: string[] }).e2eDeltas ?? []))
        .toEqual(['ab']);
      await ai.release();
      const outcome = await sending;
      expect(outcome.origin).toBe(ai.url);
      expect(outcome.text).toBe('abcdefgh');
      expect(outcome.deltas).toEqual(['ab', 'abcd', 'abcdef', 'abcdefgh']);
      const [request] = await ai.requests();
      expect(request?.key).toBe(true);
      expect(JSON.stringify(request)).not.toContain(standInKey);
      if (inShell) expect(host?.callsOf('plugin:http|fetch').length).toBeGreaterThan(0);
    });

    test('no client-log post carries the key: not during a request, nor with a refusal that quotes it', async () => {
      const posts = await recordClientLog(page);
      await ai.script({ reply: 'abcdefgh', chunk_size: 2, hold: true });
      const sending = send(page);
      await expect
        .poll(() => page.evaluate(() => (window as unknown as { e2eDeltas?: string[] }).e2eDeltas ?? []))
        .toEqual(['ab']);
      await logFromPage(page, `request sent with ${standInKey}`);
      await ai.release();
      expect((await sending).text).toBe('abcdefgh');

      await ai.knob({ fail: '401', echo_key: true });
      const refused = await send(page);
      expect(refused.status).toBe(401);
      await logFromPage(page, refused.error ?? '');
      await page.unroute('**/api/v1/misc/log');

      const ours = posts.filter((post) => post.includes('"errorType":"Assistant"'));
      expect(ours).toHaveLength(2);
      expect(ours[1]).toContain('invalid x-api-key: [REDACTED]');
      for (const post of posts) expect(post).not.toContain(standInKey);
    });

    for (const [fail, text, status] of [
      ['401', /^Anthropic API 401: /, 401],
      ['429', /^Anthropic API 429: .*rate limit/, 429],
      ['529', /^Anthropic API 529: .*Overloaded/, 529],
      ['error_event', /^Anthropic stream error: Overloaded$/, undefined],
      ['no_stop', /^Anthropic stream ended before the reply was complete\.$/, undefined],
      ['cut', /^Anthropic stream ended before the reply was complete\.$/, undefined],
    ] as const) {
      test(`the ${fail} knob gives its text`, async () => {
        await ai.knob({ fail });
        const outcome = await send(page);
        expect(outcome.error).toMatch(text);
        expect(outcome.status).toBe(status);
      });
    }
  });
}
