// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  FUNDAMENTALS_PERIOD_CHANGED_EVENT,
  FUNDAMENTALS_PERIOD_KEY,
  PINNED_FUNDAMENTALS_CHANGED_EVENT,
  PINNED_FUNDAMENTALS_KEY,
  loadFundamentalsPeriod,
  loadPinnedFundamentalKeys,
  normalizeFundamentalsPeriod,
  notifyPinnedFundamentalsChanged,
  saveFundamentalsPeriod,
  savePinnedFundamentalKeys,
  type PreferencesConfig,
} from './fundamentalsPreferences';

/** A configuration double that records the order of init and reads. */
function memoryConfig(initial: Record<string, unknown> = {}) {
  const values = { ...initial };
  const calls: string[] = [];
  let ready = false;
  const config: PreferencesConfig = {
    init: vi.fn(async () => {
      calls.push('init');
      ready = true;
    }),
    get: <T>(key: string, defaultValue?: T) => {
      calls.push(ready ? 'get' : 'get before init');
      return (key in values ? values[key] : defaultValue) as T | undefined;
    },
    set: vi.fn(async (key: string, value: unknown) => {
      calls.push(ready ? 'set' : 'set before init');
      values[key] = value;
    }),
  };
  return { config, values, calls };
}

function listen(name: string) {
  const seen: unknown[] = [];
  const handler = (event: Event) => seen.push((event as CustomEvent).detail);
  window.addEventListener(name, handler);
  return { seen, stop: () => window.removeEventListener(name, handler) };
}

const stops: (() => void)[] = [];
afterEach(() => stops.splice(0).forEach((stop) => stop()));

describe('pinned keys', () => {
  it.each([
    ['unique trimmed texts in first-seen order', { metricKeys: [' a ', 'b', 'a', '', 3, null, 'b '] }, ['a', 'b', '3']],
    ['an object without a list', { metricKeys: 'a' }, []],
    ['a bare list', ['a'], []],
    ['nothing', undefined, []],
  ])('reads %s', async (_, stored, expected) => {
    const { config, calls } = memoryConfig(stored === undefined ? {} : { [PINNED_FUNDAMENTALS_KEY]: stored });
    expect(await loadPinnedFundamentalKeys(config)).toEqual(expected);
    expect(calls).toEqual(['init', 'get']);
  });

  it('stores the cleaned list and then announces it', async () => {
    const { config, values } = memoryConfig();
    const event = listen(PINNED_FUNDAMENTALS_CHANGED_EVENT);
    stops.push(event.stop);
    await savePinnedFundamentalKeys([' x', 'x', '', 'y'], config);
    expect(values[PINNED_FUNDAMENTALS_KEY]).toEqual({ metricKeys: ['x', 'y'] });
    expect(event.seen).toHaveLength(1);
    await savePinnedFundamentalKeys('not a list', config);
    expect(values[PINNED_FUNDAMENTALS_KEY]).toEqual({ metricKeys: [] });
    notifyPinnedFundamentalsChanged();
    expect(event.seen).toHaveLength(3);
  });

  it('announces nothing when the save fails', async () => {
    const { config } = memoryConfig();
    config.set = vi.fn(async () => {
      throw new Error('disk full');
    });
    const event = listen(PINNED_FUNDAMENTALS_CHANGED_EVENT);
    stops.push(event.stop);
    await expect(savePinnedFundamentalKeys(['a'], config)).rejects.toThrow('disk full');
    expect(event.seen).toHaveLength(0);
  });
});

describe('period preference', () => {
  it.each([
    ['annual', 'annual'],
    ['quarterly', 'quarterly'],
    ['Annual', 'quarterly'],
    [undefined, 'quarterly'],
    [7, 'quarterly'],
  ])('%j is read as %j', async (stored, expected) => {
    expect(normalizeFundamentalsPeriod(stored)).toBe(expected);
    const { config } = memoryConfig(stored === undefined ? {} : { [FUNDAMENTALS_PERIOD_KEY]: stored });
    expect(await loadFundamentalsPeriod(config)).toBe(expected);
  });

  it('stores the normalised period and announces it with its detail', async () => {
    const { config, values, calls } = memoryConfig();
    const event = listen(FUNDAMENTALS_PERIOD_CHANGED_EVENT);
    stops.push(event.stop);
    await saveFundamentalsPeriod('annual', config);
    await saveFundamentalsPeriod('yearly', config);
    expect(values[FUNDAMENTALS_PERIOD_KEY]).toBe('quarterly');
    expect(event.seen).toEqual([{ period: 'annual' }, { period: 'quarterly' }]);
    expect(calls[0]).toBe('init');
  });
});
