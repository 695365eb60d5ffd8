import { act, cleanup, render, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AppMemoryStatsProvider, useAppMemoryStats } from './AppMemoryStatsProvider';
import type { EngineMemoryReading, MemoryPollSources } from './memoryStats';

function scriptedSources(engineAnswers: boolean[]) {
  const reads = { shell: 0, engine: 0 };
  const sources: MemoryPollSources = {
    readShell: async () => {
      reads.shell += 1;
      return 1000 + reads.shell;
    },
    readEngine: async (): Promise<EngineMemoryReading> => {
      const ok = engineAnswers[reads.engine] ?? true;
      reads.engine += 1;
      return ok ? { rss: 2000 + reads.engine, usage: null, ok } : { rss: null, usage: null, ok };
    },
    readHeap: () => 77,
    now: () => Date.now(),
  };
  return { sources, reads };
}

let seen: ReturnType<typeof useAppMemoryStats>[] = [];
function Probe() {
  seen.push(useAppMemoryStats());
  return null;
}

/** Lets the reads of a poll settle without moving the clock. */
const settle = () =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });

beforeEach(() => {
  vi.useFakeTimers();
  seen = [];
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('AppMemoryStatsProvider', () => {
  it('polls at once, every 4 s while the engine answers and every 30 s while it does not', async () => {
    const { sources, reads } = scriptedSources([true, false, true]);
    render(
      <AppMemoryStatsProvider sources={sources}>
        <Probe />
      </AppMemoryStatsProvider>,
    );
    expect(seen[0]).toEqual({
      shellRssBytes: null,
      heapUsedBytes: 77,
      pythonRssBytes: null,
      alpacaHttp: null,
      updatedAt: null,
    });
    await settle();
    expect(reads).toEqual({ shell: 1, engine: 1 });
    expect(seen.at(-1)).toMatchObject({ shellRssBytes: 1001, pythonRssBytes: 2001, heapUsedBytes: 77 });
    expect(seen.at(-1)?.updatedAt).toBe(Date.now());

    await act(async () => vi.advanceTimersByTimeAsync(3999));
    expect(reads.engine).toBe(1);
    await act(async () => vi.advanceTimersByTimeAsync(1));
    expect(reads.engine).toBe(2); // this read finds the engine offline
    expect(seen.at(-1)).toMatchObject({ shellRssBytes: 1002, pythonRssBytes: null });

    await act(async () => vi.advanceTimersByTimeAsync(29_999));
    expect(reads.engine).toBe(2);
    await act(async () => vi.advanceTimersByTimeAsync(1));
    expect(reads.engine).toBe(3);
    await act(async () => vi.advanceTimersByTimeAsync(4000));
    expect(reads.engine).toBe(4);
  });

  it('stops polling on unmount and drops a reading still under way', async () => {
    const { sources, reads } = scriptedSources([]);
    let release: () => void = () => undefined;
    const slowShell = vi.fn(
      () =>
        new Promise<number>((resolve) => {
          release = () => resolve(5);
        }),
    );
    const view = render(
      <AppMemoryStatsProvider sources={{ ...sources, readShell: slowShell }}>
        <Probe />
      </AppMemoryStatsProvider>,
    );
    await settle();
    const renders = seen.length;
    view.unmount();
    release();
    await settle();
    expect(seen).toHaveLength(renders);
    await act(async () => vi.advanceTimersByTimeAsync(120_000));
    expect(slowShell).toHaveBeenCalledTimes(1);
    expect(reads.engine).toBe(1);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('stops a pending pause on unmount', async () => {
    const { sources, reads } = scriptedSources([]);
    const view = render(<AppMemoryStatsProvider sources={sources} />);
    await settle();
    expect(vi.getTimerCount()).toBe(1);
    view.unmount();
    expect(vi.getTimerCount()).toBe(0);
    await act(async () => vi.advanceTimersByTimeAsync(60_000));
    expect(reads.engine).toBe(1);
  });

  it('refuses to be read outside the provider', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(() => renderHook(() => useAppMemoryStats())).toThrow(
      'useAppMemoryStats must be used within AppMemoryStatsProvider',
    );
  });
});
