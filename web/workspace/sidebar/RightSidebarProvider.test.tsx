import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import {
  clampRightSidebarWidth,
  OrvantelixRightSidebarProvider,
  rightSidebarWidthKey,
  useOrvantelixRightSidebar,
} from './RightSidebarProvider';

afterEach(cleanup);

describe('the right sidebar', () => {
  afterEach(() => localStorage.clear());

  it('refuses the hook outside its provider', () => {
    expect(() => renderHook(() => useOrvantelixRightSidebar())).toThrow(
      'useOrvantelixRightSidebar must be used within OrvantelixRightSidebarProvider',
    );
  });

  it.each([
    ['nothing stored', null, 280],
    ['a text that is not a number', 'abc', 280],
    ['an empty text', '', 280],
    ['100, used unclamped', '100', 100],
    ['400', '400', 400],
  ])('starts from %s', (_, stored, width) => {
    if (stored !== null) localStorage.setItem(rightSidebarWidthKey, stored);
    const { result } = renderHook(() => useOrvantelixRightSidebar(), { wrapper: OrvantelixRightSidebarProvider });
    expect(result.current.sidebarWidthPx).toBe(width);
    expect(result.current.isExpanded).toBe(false);
    expect(localStorage.getItem(rightSidebarWidthKey)).toBe(String(width));
  });

  it('stores every width it is given, a number or a function of the current one', () => {
    const { result } = renderHook(() => useOrvantelixRightSidebar(), { wrapper: OrvantelixRightSidebarProvider });
    act(() => result.current.setSidebarWidthPx(320));
    act(() => result.current.setSidebarWidthPx((width) => width + 8));
    act(() => result.current.toggle());
    expect([result.current.sidebarWidthPx, result.current.isExpanded]).toEqual([328, true]);
    expect(localStorage.getItem(rightSidebarWidthKey)).toBe('328');
  });

  it.each([
    [100, 500, 160],
    [400, 500, 300],
    [250, 500, 250],
    [400, 300, 160],
    [100, 0, 100],
    [100, Number.NaN, 100],
  ])('clamps %i in a container of %i px to %i', (width, container, clamped) => {
    expect(clampRightSidebarWidth(width, container)).toBe(clamped);
  });
});
