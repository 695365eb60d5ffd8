// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { IndicatorInputBar } from './indicatorCompute';
import {
  answerIndicatorRequest,
  barColumns,
  emptyBarStore,
  keptColumns,
  type BarColumns,
  type WorkerBarStore,
} from './indicatorProtocol';

// A worker double that runs the real worker answer when told to, or fails as a script that did not load.
class FakeWorker extends EventTarget {
  static instances: FakeWorker[] = [];
  readonly posted: unknown[] = [];
  terminated = false;
  constructor(
    readonly url: URL | string,
    readonly options?: WorkerOptions,
  ) {
    super();
    FakeWorker.instances.push(this);
  }
  readonly transferred: Transferable[][] = [];
  // The bar list a real worker keeps between messages.
  readonly store: WorkerBarStore = emptyBarStore();
  postMessage(message: unknown, options?: StructuredSerializeOptions) {
    this.posted.push(structuredClone(message));
    this.transferred.push(options?.transfer ?? []);
  }
  terminate() {
    this.terminated = true;
  }
  answer(index = 0) {
    this.reply(answerIndicatorRequest(this.posted[index], this.store));
  }
  reply(data: unknown) {
    this.dispatchEvent(new MessageEvent('message', { data }));
  }
  fail(message: string) {
    this.dispatchEvent(new ErrorEvent('error', { message }));
  }
}

function bars(count: number): IndicatorInputBar[] {
  return Array.from({ length: count }, (_, i) => {
    const c = 100 + Math.sin(i / 7) * 10 + i * 0.01;
    return { time: 1_600_000_000 + i * 60, o: c, h: c + 1, l: c - 1.5, c, v: (i % 5) * 10 };
  });
}

async function loadClient() {
  vi.resetModules();
  return import('./indicatorClient');
}

beforeEach(() => {
  FakeWorker.instances = [];
  vi.stubGlobal('Worker', FakeWorker);
});
afterEach(() => vi.unstubAllGlobals());

describe('computeIndicator', () => {
  it('computes below the threshold on the page thread and from it in one module worker, with equal results', async () => {
    const client = await loadClient();
    const { computeIndicatorSync } = await import('./indicatorCompute');
    const short = bars(client.INDICATOR_WORKER_MIN_BARS - 1);
    const long = bars(client.INDICATOR_WORKER_MIN_BARS);
    const onPage = await client.computeIndicator('adx', short, {});
    expect(FakeWorker.instances).toHaveLength(0);
    expect(onPage).toEqual(computeIndicatorSync('adx', short, {}));

    const inWorker = client.computeIndicator('adx', long, {});
    const worker = FakeWorker.instances[0]!;
    expect(worker.options?.type).toBe('module');
    expect(String(worker.url)).toContain('indicatorCompute.worker');
    worker.answer();
    const result = await inWorker;
    expect(result).toEqual(computeIndicatorSync('adx', long, {}));
    expect(result.adx!.slice(0, short.length - 26)).toEqual(onPage.adx!.slice(0, short.length - 26));
  });

  it('matches replies by id, ignores strangers and rejects error replies with their message', async () => {
    const client = await loadClient();
    const long = bars(1500);
    const first = client.computeIndicator('sma', long, { period: 5 });
    const second = client.computeIndicator('ema', long, {});
    const worker = FakeWorker.instances[0]!;
    expect(FakeWorker.instances).toHaveLength(1);
    expect(worker.posted.map((message) => (message as { requestId: number }).requestId)).toEqual([0, 1]);
    worker.reply({ requestId: 99, result: {} });
    worker.reply(null);
    worker.reply({ requestId: 1, error: 'boom' });
    worker.reply({ requestId: 0 });
    await expect(second).rejects.toThrow('boom');
    await expect(first).resolves.toEqual({});
  });

  it('rejects everything pending when the worker fails and starts a fresh one for the next request', async () => {
    const client = await loadClient();
    const long = bars(1600);
    const pending = [client.computeIndicator('sma', long, {}), client.computeIndicator('rsi', long, {})];
    FakeWorker.instances[0]!.fail('');
    for (const request of pending) await expect(request).rejects.toThrow(client.INDICATOR_WORKER_ERROR);
    expect(FakeWorker.instances[0]!.terminated).toBe(true);

    const later = client.computeIndicator('obv', long, {});
    expect(FakeWorker.instances).toHaveLength(2);
    const fresh = FakeWorker.instances[1]!;
    expect((fresh.posted[0] as { requestId: number }).requestId).toBe(2);
    fresh.fail('script failed to load');
    await expect(later).rejects.toThrow('script failed to load');
  });

  it('sends a set over one bar list to the worker once and gives the results in its order', async () => {
    const client = await loadClient();
    const { computeIndicatorSync } = await import('./indicatorCompute');
    const set = [
      { indicatorId: 'sma', params: { period: 5 } },
      { indicatorId: 'macd', params: {} },
      { indicatorId: 'rsi', params: {} },
    ];
    const long = bars(client.INDICATOR_WORKER_MIN_BARS);
    const pending = client.computeIndicatorSet(set, long);
    const worker = FakeWorker.instances[0]!;
    expect(worker.posted).toHaveLength(1);
    worker.answer();
    const expected = set.map(({ indicatorId, params }) => computeIndicatorSync(indicatorId, long, params));
    expect(await pending).toEqual(expected);
    const short = bars(40);
    expect(await client.computeIndicatorSet(set, short)).toEqual(
      set.map(({ indicatorId, params }) => computeIndicatorSync(indicatorId, short, params)),
    );
    expect(worker.posted).toHaveLength(1);
  });

  it('computes on the page thread when the web view has no workers', async () => {
    vi.stubGlobal('Worker', undefined);
    const client = await loadClient();
    expect(client.workersAvailable()).toBe(false);
    expect((await client.computeIndicator('roc', bars(2000), {})).roc).toHaveLength(2000 - 12);
  });
});

describe('the bar list kept by the worker', () => {
  const set = [
    { indicatorId: 'sma', params: { period: 5 } },
    { indicatorId: 'macd', params: {} },
    { indicatorId: 'stochastic', params: { kSmooth: 3 } },
  ];
  const streamed = (list: IndicatorInputBar[], change: 'last' | 'append') => {
    const next = list.slice();
    const last = next[next.length - 1]!;
    if (change === 'last') next[next.length - 1] = { ...last, c: last.c + 0.37, h: last.h + 0.5 };
    else next.push({ ...last, time: last.time + 60, c: last.c - 0.2 });
    return next;
  };

  it.each<[string, (list: IndicatorInputBar[]) => IndicatorInputBar[], 'bars' | 'tail' | 'none', number]>([
    ['the last bar changed', (list) => streamed(list, 'last'), 'tail', 1],
    ['a bar appended', (list) => streamed(list, 'append'), 'tail', 1],
    ['the same bars again', (list) => list.slice(), 'none', 0],
    ['an earlier bar changed', (list) => list.map((bar, i) => (i === 10 ? { ...bar, c: bar.c + 1 } : bar)), 'bars', 0],
    ['older bars loaded before', (list) => [...bars(1).map((bar) => ({ ...bar, time: bar.time - 60 })), ...list], 'bars', 0],
    ['a shorter list', (list) => list.slice(0, -1), 'bars', 0],
  ])('after %s sends %s, transferred, and gives the points a full computation gives', async (_, change, sent, tailBars) => {
    const client = await loadClient();
    const { computeIndicatorSync } = await import('./indicatorCompute');
    const first = bars(client.INDICATOR_WORKER_MIN_BARS + 20);
    const drawn = client.computeIndicatorSet(set, first);
    const worker = FakeWorker.instances[0]!;
    worker.answer(0);
    await drawn;
    expect(Object.keys(worker.posted[0] as object)).toContain('bars');
    expect(worker.transferred[0]).toHaveLength(6);

    const next = change(first);
    const from = next.length - 1;
    const pending = client.computeIndicatorSet(set, next, from);
    worker.answer(1);
    const message = worker.posted[1] as Record<string, unknown>;
    const kind = 'bars' in message ? 'bars' : 'tail' in message ? 'tail' : 'none';
    expect(kind).toBe(sent);
    if (kind === 'tail') {
      expect((message.tail as { time: Float64Array }).time).toHaveLength(tailBars);
      expect(message.tailFrom).toBe(first.length - (next.length > first.length ? 0 : 1));
    }
    expect(worker.transferred[1]).toHaveLength(kind === 'none' ? 0 : 6);
    // As plain lists: the kept columns came through a copy of the message, from another realm.
    const plain = (columns: BarColumns) => Object.entries(columns).map(([name, column]) => [name, Array.from(column)]);
    expect(plain(keptColumns(worker.store))).toEqual(plain(barColumns(next)));
    const expected = set.map(({ indicatorId, params }) => {
      const whole = computeIndicatorSync(indicatorId, next, params);
      const fromTime = next[from]!.time;
      return Object.fromEntries(
        Object.entries(whole).map(([key, points]) => [key, points.filter((p) => p.time >= fromTime)]),
      );
    });
    expect(await pending).toEqual(expected);
  });

  it('sends the whole list again after a failed request or a new worker', async () => {
    const client = await loadClient();
    const list = bars(client.INDICATOR_WORKER_MIN_BARS);
    const first = client.computeIndicatorSet(set, list);
    FakeWorker.instances[0]!.reply({ requestId: 0, error: 'out of memory' });
    await expect(first).rejects.toThrow('out of memory');
    const again = client.computeIndicatorSet(set, list);
    expect(Object.keys(FakeWorker.instances[0]!.posted[1] as object)).toContain('bars');
    FakeWorker.instances[0]!.fail('gone');
    await expect(again).rejects.toThrow('gone');
    void client.computeIndicatorSet(set, streamedOnce(list));
    expect(Object.keys(FakeWorker.instances[1]!.posted[0] as object)).toContain('bars');
  });

  const streamedOnce = (list: IndicatorInputBar[]) => streamed(list, 'last');
});

describe('worker answers', () => {
  it.each([
    [{ requestId: 3, indicatorId: 'sma', bars: bars(3), params: { period: 2 } }, 3, 2],
    [{ requestId: 4, indicatorId: 'sma' }, 4, undefined],
    [undefined, undefined, undefined],
  ])('answers %j', (data, requestId, smaPoints) => {
    const reply = answerIndicatorRequest(data);
    expect(reply.requestId).toBe(requestId);
    expect('result' in reply ? reply.result.sma?.length : 'error').toBe(smaPoints);
  });

  it('keeps the bar list through streamed bars past the room it has, and refuses a tail that does not fit', async () => {
    const { computeIndicatorSync, resultOfValues } = await import('./indicatorCompute');
    const all = bars(60);
    const set = [{ indicatorId: 'macd', params: {} }];
    const store = emptyBarStore();
    const ask = (message: Record<string, unknown>) => answerIndicatorRequest({ requestId: 1, set, ...message }, store);
    ask({ from: 0, bars: barColumns(all.slice(0, 40)) });
    // Twenty bars appended one by one, each also changed once before the next comes.
    for (let n = 41; n <= 60; n++) {
      for (const list of [[...all.slice(0, n - 1), { ...all[n - 1]!, c: 1 }], all.slice(0, n)]) {
        const reply = ask({ from: n - 1, tail: barColumns(list, n - 1), tailFrom: n - 1 });
        if (!('values' in reply)) throw new Error('no values');
        const whole = computeIndicatorSync('macd', list, {}, n - 1);
        expect(resultOfValues(reply.values[0]!, (i) => reply.times[i]!)).toEqual(whole);
      }
    }
    expect(store.length).toBe(60);
    for (const tailFrom of [61, -1, 2.5, '3']) {
      expect(ask({ from: 0, tail: barColumns(all.slice(-1)), tailFrom })).toMatchObject({
        error: 'bar tail does not fit the kept bars',
      });
    }
    expect(Array.from(keptColumns(store).c)).toEqual(all.map((bar) => bar.c));
  });

  it('sends a failing computation back as an error reply', () => {
    const reply = answerIndicatorRequest({ requestId: 7, indicatorId: 'sma', bars: [null], params: {} });
    expect(reply).toMatchObject({ requestId: 7 });
    expect('error' in reply && reply.error.length > 0).toBe(true);
  });
});
