import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Tooltip } from './Tooltip';

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const bubble = () => screen.queryByRole('tooltip');
const advance = (ms: number) => act(() => vi.advanceTimersByTime(ms));

function renderTip(delay?: number) {
  render(
    <Tooltip content="Reload the page" delay={delay}>
      <button>Refresh</button>
    </Tooltip>,
  );
  return { target: screen.getByText('Refresh'), wrapper: screen.getByText('Refresh').parentElement! };
}

describe('Tooltip', () => {
  it('shows after its delay and hides at once when the pointer leaves', () => {
    const { wrapper } = renderTip();
    fireEvent.mouseEnter(wrapper);
    advance(199);
    expect(bubble()).toBeNull();
    advance(1);
    expect(bubble()?.textContent).toBe('Reload the page');
    fireEvent.mouseLeave(wrapper);
    expect(bubble()).toBeNull();
  });

  it('never shows when the pointer leaves before the delay', () => {
    const { wrapper } = renderTip(500);
    fireEvent.mouseEnter(wrapper);
    advance(400);
    fireEvent.mouseLeave(wrapper);
    advance(1000);
    expect(bubble()).toBeNull();
  });

  it('keeps one pending timer when the pointer enters and focus follows', () => {
    const { target, wrapper } = renderTip(300);
    fireEvent.mouseEnter(wrapper);
    advance(200);
    fireEvent.focus(target);
    advance(200);
    expect(bubble()).toBeNull(); // the first timer was replaced
    advance(100);
    expect(bubble()).not.toBeNull();
    fireEvent.blur(target);
    expect(bubble()).toBeNull();
    advance(1000);
    expect(bubble()).toBeNull();
  });

  it('cancels its timer when it goes away', () => {
    const { wrapper } = renderTip();
    fireEvent.mouseEnter(wrapper);
    cleanup();
    expect(vi.getTimerCount()).toBe(0);
  });
});
