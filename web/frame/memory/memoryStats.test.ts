import { describe, expect, it, vi } from 'vitest';
import {
  brokerCategoryRows,
  brokerRestChipText,
  brokerRestTone,
  chartCacheChipTone,
  chartCacheTone,
  chipMemoryTone,
  formatBytes,
  formatMegabytes,
  formatWholeMegabytes,
  memoryTone,
  parseBrokerRestUsage,
  readEngineMemory,
  readShellMemory,
  type EngineMemoryClient,
} from './memoryStats';

const MB = 1024 * 1024;

describe('memory tones', () => {
  it.each([
    ['process', 0, 'stable'],
    ['process', 524_287_999, 'stable'],
    ['process', 524_288_000, 'warn'],
    ['process', 943_718_399, 'warn'],
    ['process', 943_718_400, 'danger'],
    ['heap', 2071.99 * MB, 'stable'],
    ['heap', 2072 * MB, 'warn'],
    ['heap', 4144 * MB - 1, 'warn'],
    ['heap', 4144 * MB, 'danger'],
    ['process', null, 'muted'],
    ['heap', -1, 'muted'],
    ['process', Number.NaN, 'muted'],
    ['process', Number.POSITIVE_INFINITY, 'muted'],
    ['heap', '600000000', 'muted'],
  ] as const)('%s at %s bytes is %s', (kind, bytes, tone) => {
    expect(memoryTone(kind, bytes)).toBe(tone);
    expect(chipMemoryTone(kind, bytes)).toBe(tone === 'stable' ? 'normal' : tone);
  });

  it.each([
    [0, 'normal', 'stable'],
    [8 * MB - 1, 'normal', 'stable'],
    [8 * MB, 'warn', 'warn'],
    [25 * MB - 1, 'warn', 'warn'],
    [25 * MB, 'danger', 'danger'],
    [undefined, 'muted', 'stable'],
  ])('a chart cache of %s bytes is %s in the chip and %s in the monitor', (bytes, chip, monitor) => {
    expect(chartCacheChipTone(bytes)).toBe(chip);
    expect(chartCacheTone(bytes)).toBe(monitor);
  });
});

describe('parseBrokerRestUsage', () => {
  it.each([
    [
      'only a count',
      { count_last_window: 120 },
      {
        windowSeconds: 60,
        countLastWindow: 120,
        limitPerMinute: 400,
        remainingEstimate: 280,
        utilizationPct: 30,
        byCategory: {},
      },
    ],
    [
      'numbers as texts and null as 0',
      {
        count_last_window: '100',
        limit_per_minute: '200',
        window_seconds: null,
        remaining_estimate: 0,
        utilization_pct: null,
      },
      {
        windowSeconds: 60,
        countLastWindow: 100,
        limitPerMinute: 200,
        remainingEstimate: 100,
        utilizationPct: 0,
        byCategory: {},
      },
    ],
    [
      'a zero remaining estimate with 100 calls',
      { count_last_window: 100, remaining_estimate: 0 },
      {
        windowSeconds: 60,
        countLastWindow: 100,
        limitPerMinute: 400,
        remainingEstimate: 300,
        utilizationPct: 25,
        byCategory: {},
      },
    ],
    [
      'given values, a fractional count and an estimate below 0',
      {
        count_last_window: 450.7,
        limit_per_minute: 0,
        window_seconds: 30,
        remaining_estimate: -5,
        utilization_pct: 112.7,
        by_category: { a: 1 },
      },
      {
        windowSeconds: 30,
        countLastWindow: 450,
        limitPerMinute: 400,
        remainingEstimate: 0,
        utilizationPct: 112.7,
        byCategory: { a: 1 },
      },
    ],
  ])('reads %s', (_name, raw, expected) => {
    expect(parseBrokerRestUsage(raw)).toEqual(expected);
  });

  it.each([[null], [undefined], ['12'], [[1, 2]], [{}], [{ count_last_window: -1 }], [{ count_last_window: 'many' }]])(
    'gives no usage for %j',
    (raw) => {
      expect(parseBrokerRestUsage(raw)).toBeNull();
    },
  );

  it.each([
    [120, 'stable'],
    [279, 'stable'],
    [280, 'warn'],
    [359, 'warn'],
    [360, 'danger'],
  ])('%d calls of 400 rate %s', (count, tone) => {
    expect(brokerRestTone(parseBrokerRestUsage({ count_last_window: count }))).toBe(tone);
  });

  it('shows the chip text and no tone without usage', () => {
    expect(brokerRestChipText(parseBrokerRestUsage({ count_last_window: 12 }))).toBe('12/400');
    expect(brokerRestChipText(null)).toBe('--');
    expect(brokerRestTone(null)).toBe('muted');
  });

  it('lists categories with calls, most first, ties by name', () => {
    expect(brokerCategoryRows({ beta: 3, gamma: 5, alpha: '3', zero: 0, bad: 'x', neg: -2 })).toEqual([
      { category: 'gamma', count: 5 },
      { category: 'alpha', count: 3 },
      { category: 'beta', count: 3 },
    ]);
    expect(brokerCategoryRows(undefined)).toEqual([]);
  });
});

describe('formats', () => {
  it.each([
    [formatBytes, 0, '0 B'],
    [formatBytes, 1023.6, '1024 B'],
    [formatBytes, 1536, '1.5 KB'],
    [formatBytes, 1_073_741_824, '1024.00 MB'],
    [formatBytes, null, '--'],
    [formatMegabytes, 1_073_741_824, '1.00 GB'],
    [formatMegabytes, 1.5 * MB, '1.5 MB'],
    [formatMegabytes, -3, '--'],
    [formatWholeMegabytes, 524_288_000, '500 MB'],
    [formatWholeMegabytes, 0.6 * MB, '1 MB'],
    [formatWholeMegabytes, undefined, '--'],
  ])('%o of %s is %s', (format, bytes, text) => {
    expect(format(bytes)).toBe(text);
  });
});

describe('readers', () => {
  it.each([
    [async () => ({ rss_bytes: 1234 }), 1234],
    [async () => ({ rss_bytes: '1234' }), null],
    [async () => null, null],
    [
      async () => {
        throw 'Current process not found';
      },
      null,
    ],
  ])('reads the shell memory (%#)', async (getStats, expected) => {
    expect(await readShellMemory(getStats)).toBe(expected);
  });

  const engine = (answer: () => Promise<{ res: { ok: boolean }; data: unknown }>) => {
    const client: EngineMemoryClient = {
      backendBaseUrl: async () => 'http://127.0.0.1:4242',
      backendFetch: vi.fn(answer),
    };
    return client;
  };

  it('reads the engine without reporting answers with an error status', async () => {
    const client = engine(async () => ({
      res: { ok: true },
      data: { python_rss_bytes: 99, alpaca_http: { count_last_window: 1 } },
    }));
    expect(await readEngineMemory(client)).toEqual({
      rss: 99,
      usage: expect.objectContaining({ countLastWindow: 1 }),
      ok: true,
    });
    expect(client.backendFetch).toHaveBeenCalledWith(
      'py-core.appMemoryStats',
      'http://127.0.0.1:4242/app-memory-stats',
      undefined,
      { logFailure: false },
    );
  });

  it.each([
    ['an error status', async () => ({ res: { ok: false }, data: { python_rss_bytes: 1 } })],
    [
      'a transport failure',
      async (): Promise<never> => {
        throw new Error('refused');
      },
    ],
  ])('counts the engine as offline on %s', async (_name, answer) => {
    expect(await readEngineMemory(engine(answer))).toEqual({ rss: null, usage: null, ok: false });
  });
});
