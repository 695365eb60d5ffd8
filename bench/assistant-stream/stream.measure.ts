// A long markdown reply streamed from the AI-provider stand-in into the transcript, measured in the page.

import type { CDPSession } from '@playwright/test';
import { standInKey, startAiProviderSubstitute } from '../../substitutes/ai-provider/launch';
import { expect, test } from '../../tests/e2e/galleryFixtures';
import type { StreamBenchHooks, StreamBenchResult } from '../../web/gallery/streamBenchHooks';
import { figureLine } from '../support/figures';

const RUNS = Number(process.env.STREAM_BENCH_RUNS ?? 3);
const TOKENS = 20_000;
const CHARS_PER_TOKEN = 4;
/** The stand-in's pace: 2,000 tokens/s as 160 characters every 20 ms (its pause comes on top of its own work). */
const CHUNK_CHARS = 160;
const DELAY_MS = 20;
const TARGETS = { shownTokensPerSecond: 1000, wholeReplyMs: 250, longestTaskMs: 50 };
const lastWords = 'That is the whole module.';

/** About TOKENS tokens of prose, lists, tables and Python fences, ending with `lastWords`. */
function longReply(): string {
  const parts: string[] = [];
  let length = 0;
  for (let section = 1; length < TOKENS * CHARS_PER_TOKEN - 200; section++) {
    const part = [
      `## Step ${section}: the ${section % 2 ? 'fast' : 'slow'} moving average`,
      `This step computes **signal ${section}** from the close prices, using \`rolling(${section + 5})\` and a ` +
        `threshold, so that the strategy only trades when the trend of the last ${section + 5} bars agrees.`,
      `- reads \`df["close"]\`\n- writes \`df["signal_${section}"]\`\n- keeps the index as it is`,
      [
        '```py',
        `def signal_${section}(df, window=${section + 5}):`,
        `    fast = df["close"].rolling(window).mean()`,
        `    slow = df["close"].rolling(window * 2).mean()`,
        `    out = (fast > slow).astype(int)`,
        `    return out.where(df["volume"] > 0, 0)`,
        '```',
      ].join('\n'),
      section % 5 === 0 ? `| window | bars |\n|---|---|\n| ${section + 5} | ${(section + 5) * 2} |` : '',
    ]
      .filter((line) => line !== '')
      .join('\n\n');
    parts.push(part);
    length += part.length + 2;
  }
  parts.push(lastWords);
  return parts.join('\n\n');
}

interface TraceEvent {
  name: string;
  ph: string;
  pid: number;
  tid: number;
  dur?: number;
  tdur?: number;
  args?: { name?: string };
}

/**
 * Records the renderer's main-thread tasks through the browser's tracing; answers, when stopped, the longest
 * task's CPU time in ms. On a busy machine a task's wall-clock time also holds the time the thread waited for a
 * core, which the page's long-task entries cannot tell apart.
 */
async function traceMainThread(cdp: CDPSession): Promise<() => Promise<number>> {
  const events: TraceEvent[] = [];
  const session = cdp as unknown as {
    on(event: string, listener: (params: { value: TraceEvent[] }) => void): void;
    once(event: string, listener: () => void): void;
  };
  session.on('Tracing.dataCollected', ({ value }) => void events.push(...value));
  await cdp.send('Tracing.start', {
    categories: 'toplevel,disabled-by-default-devtools.timeline,__metadata',
    transferMode: 'ReportEvents',
  });
  return async () => {
    const complete = new Promise<void>((resolve) => session.once('Tracing.tracingComplete', resolve));
    await cdp.send('Tracing.end');
    await complete;
    const main = events.find((event) => event.name === 'thread_name' && event.args?.name === 'CrRendererMain');
    const tasks = events.filter(
      (event) => event.ph === 'X' && event.name === 'ThreadControllerImpl::RunTask' && event.tid === main?.tid,
    );
    return Math.max(0, ...tasks.map((task) => (task.tdur ?? 0) / 1000));
  };
}

const report = (label: string, values: number[], unit: string, target: number, atLeast = false) =>
  console.log(figureLine(label, values, { limit: target, unit, goal: atLeast ? 'target ≥' : 'limit', width: 52 }));

/** Tokens on screen per second of streaming: what was shown by the last render before the last delta. */
function shownRate(result: StreamBenchResult): number {
  const during = result.shown.filter((sample) => sample.ms <= result.streamMs);
  const lastSample = during[during.length - 1] ?? { ms: 0, chars: 0 };
  return lastSample.chars / CHARS_PER_TOKEN / (result.streamMs / 1000);
}

test('a 20,000-token reply streamed into the transcript', async ({ page, galleryBuild }) => {
  test.setTimeout(300_000);
  const reply = longReply();
  const ai = await startAiProviderSubstitute({ env: { ORV_AI_ALLOWED_ORIGINS: galleryBuild.origin } });
  try {
    await ai.script({ reply, chunk_size: CHUNK_CHARS, delay_ms: DELAY_MS });
    await page.addInitScript((origin) => {
      Object.defineProperty(window, '__ORVANTELIX_AI_PROVIDER_ORIGIN__', { value: origin });
    }, ai.url);
    await page.goto(`${galleryBuild.origin}/gallery/stream-bench.html`);
    await page.waitForFunction(() => (window as unknown as { streamBench?: StreamBenchHooks }).streamBench?.ready);
    console.log(`reply: ${reply.length} characters, ~${Math.round(reply.length / CHARS_PER_TOKEN)} tokens`);

    const rates: number[] = [];
    const arrivals: number[] = [];
    const wholeReply: number[] = [];
    const renders: number[] = [];
    const longest: number[] = [];
    const longestCpu: number[] = [];
    const cdp = await page.context().newCDPSession(page);
    // The first run compiles and warms the page's code and is not counted.
    for (let run = -1; run < RUNS; run++) {
      await page.evaluate(() => (window as unknown as { streamBench: StreamBenchHooks }).streamBench.clear());
      const stopTrace = run < 0 ? undefined : await traceMainThread(cdp);
      const result = await page.evaluate(
        ({ apiKey, words }) =>
          (window as unknown as { streamBench: StreamBenchHooks }).streamBench.run({ apiKey, lastWords: words }),
        { apiKey: standInKey, words: lastWords },
      );
      expect(result.chars).toBe(reply.length);
      expect(result.complete).toBe(true);
      if (run < 0) continue;
      longestCpu.push(await stopTrace!());
      arrivals.push(result.chars / CHARS_PER_TOKEN / (result.streamMs / 1000));
      rates.push(shownRate(result));
      wholeReply.push(result.wholeReplyMs);
      longest.push(Math.max(0, ...result.longTasks));
      renders.push(...result.shown.map((sample) => sample.renderMs));
      console.log(
        `run ${run + 1}: ${result.deltas} deltas in ${(result.streamMs / 1000).toFixed(2)} s, ` +
          `${result.shown.length} renders while streaming, tasks over 50 ms: ${result.longTasks.length}`,
      );
    }
    report('stand-in pace (tokens/s delivered)', arrivals, 'tok/s', 2000, true);
    report('tokens on screen per second while streaming', rates, 'tok/s', TARGETS.shownTokensPerSecond, true);
    report('last delta to the whole reply painted', wholeReply, 'ms', TARGETS.wholeReplyMs);
    report('one update: gate to committed (React)', renders, 'ms', TARGETS.longestTaskMs);
    report('longest main-thread task (wall clock)', longest, 'ms', TARGETS.longestTaskMs);
    report('longest main-thread task (CPU time)', longestCpu, 'ms', TARGETS.longestTaskMs);
  } finally {
    await ai.stop();
  }
});
