import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useDebouncedCallback, useDebouncedValue } from './debounce';

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('debouncing hooks', () => {
  it('useDebouncedValue gives the first value at once and later ones after a pause', () => {
    const { result, rerender } = renderHook(({ value }) => useDebouncedValue(value, 400), { initialProps: { value: 'a' } });
    expect(result.current).toBe('a');
    rerender({ value: 'ab' });
    act(() => vi.advanceTimersByTime(300));
    rerender({ value: 'abc' });
    act(() => vi.advanceTimersByTime(399));
    expect(result.current).toBe('a');
    act(() => vi.advanceTimersByTime(1));
    expect(result.current).toBe('abc');
  });

  it('useDebouncedCallback calls the latest function with the latest arguments once, and not after unmount', () => {
    const seen: string[] = [];
    const { result, rerender, unmount } = renderHook(
      ({ tag }) => useDebouncedCallback((x: string) => seen.push(`${tag}:${x}`), 350),
      {
        initialProps: { tag: 'first' },
      },
    );
    const stable = result.current;
    result.current('1');
    result.current('2');
    rerender({ tag: 'second' });
    expect(result.current).toBe(stable);
    act(() => vi.advanceTimersByTime(350));
    expect(seen).toEqual(['second:2']);
    result.current('3');
    unmount();
    act(() => vi.advanceTimersByTime(1000));
    expect(seen).toEqual(['second:2']);
  });
});
