import type { WheelEvent } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { wheelToHorizontalScroll } from './tabStrip';

describe('wheelToHorizontalScroll', () => {
  function wheel(scrollWidth: number, clientWidth: number, deltaX: number, deltaY: number) {
    const strip = { scrollWidth, clientWidth, scrollLeft: 100 };
    const event = { currentTarget: strip, deltaX, deltaY, preventDefault: vi.fn() };
    wheelToHorizontalScroll(event as unknown as WheelEvent<HTMLElement>);
    return { scrollLeft: strip.scrollLeft, prevented: event.preventDefault.mock.calls.length > 0 };
  }
  it.each([
    ['a strip that does not overflow lets the page scroll', 300, 300, 0, 40, 100, false],
    ['a vertical turn scrolls sideways', 900, 300, 0, 40, 140, true],
    ['a horizontal turn wins when larger', 900, 300, -60, 40, 40, true],
    ['no movement does nothing', 900, 300, 0, 0, 100, false],
  ])('%s', (_name, scrollWidth, clientWidth, dx, dy, left, prevented) => {
    expect(wheel(scrollWidth, clientWidth, dx, dy)).toEqual({ scrollLeft: left, prevented });
  });
});
