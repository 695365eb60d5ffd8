import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createStreamGate } from './streamGate';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('createStreamGate', () => {
  it('hands over the latest text and reasoning at most once per interval, and the rest on flush', () => {
    const apply = vi.fn();
    const gate = createStreamGate(apply, 80);
    gate.thinking('h');
    gate.text('a');
    gate.text('ab');
    expect(apply).not.toHaveBeenCalled();
    vi.advanceTimersByTime(80);
    expect(apply.mock.calls).toEqual([[{ text: 'ab', thinking: 'h' }]]);
    vi.advanceTimersByTime(500);
    expect(apply).toHaveBeenCalledTimes(1);
    gate.text('abc');
    gate.flush();
    expect(apply).toHaveBeenLastCalledWith({ text: 'abc', thinking: 'h' });
    vi.advanceTimersByTime(500);
    gate.flush();
    expect(apply).toHaveBeenCalledTimes(2);
  });
});
