import type { MouseEvent } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  getNavigationGuard,
  normalizeRoutePath,
  routeLabel,
  setNavigationGuard,
  withLeaveGuard,
  type SidebarItem,
  type SidebarLinkItem,
} from './navigationGuard';

afterEach(() => setNavigationGuard(undefined));

function click(item: SidebarItem | undefined): boolean {
  let prevented = false;
  const event = {
    get defaultPrevented() {
      return prevented;
    },
    preventDefault: () => {
      prevented = true;
    },
  } as unknown as MouseEvent<HTMLAnchorElement>;
  (item as SidebarLinkItem).onClick?.(event);
  return prevented;
}

const items: SidebarItem[] = [
  { label: 'Trade', href: '/trade', icon: null },
  { label: 'Orvantelix', href: '/orvan-telix/', icon: null },
  { divider: true },
  { label: 'Theme', href: '#', icon: null, onClick: (event) => event.preventDefault() },
  { label: 'Own', href: '/settings', icon: null, onClick: (event) => event.preventDefault() },
];

describe('normalizeRoutePath', () => {
  it.each([
    ['/trade/', '/trade'],
    ['  /orvan-telix//  ', '/orvan-telix'],
    ['///', '/'],
    ['/', '/'],
    ['#', ''],
    ['', ''],
    [undefined, ''],
    [7, ''],
  ])('%j gives %j', (path, expected) => {
    expect(normalizeRoutePath(path)).toBe(expected);
  });

  it('names routes for the leave dialog', () => {
    expect(routeLabel('/trade/')).toBe('Trade');
    expect(routeLabel('/')).toBe('Dashboard');
    expect(routeLabel('/trade/AAPL')).toBe('this page');
  });
});

describe('withLeaveGuard', () => {
  it('holds back a click that leaves the IDE while the guard answers true', () => {
    const blocked = vi.fn();
    setNavigationGuard({ shouldConfirmLeave: () => true });
    const guarded = withLeaveGuard(items, '/orvan-telix', blocked);
    expect(click(guarded[0])).toBe(true);
    expect(blocked).toHaveBeenCalledWith('/trade');
    // The IDE item itself, the theme item and an item that cancels by itself never ask.
    expect(click(guarded[1])).toBe(false);
    click(guarded[3]);
    click(guarded[4]);
    expect(blocked).toHaveBeenCalledTimes(1);
    expect(guarded[2]).toBe(items[2]);
    expect(guarded[3]).toBe(items[3]);
  });

  it.each([
    ['no guard', null, '/orvan-telix'],
    ['a guard answering false', { shouldConfirmLeave: () => false }, '/orvan-telix'],
    ['another page', { shouldConfirmLeave: () => true }, '/trade'],
  ])('lets the click through with %s', (_name, guard, path) => {
    setNavigationGuard(guard);
    const ask = guard ? vi.spyOn(guard, 'shouldConfirmLeave') : undefined;
    const blocked = vi.fn();
    expect(click(withLeaveGuard(items, path, blocked)[0])).toBe(false);
    expect(blocked).not.toHaveBeenCalled();
    if (path !== '/orvan-telix') expect(ask).not.toHaveBeenCalled();
  });

  it('keeps one guard at a time', () => {
    const first = { shouldConfirmLeave: () => true };
    const second = { shouldConfirmLeave: () => false };
    setNavigationGuard(first);
    setNavigationGuard(second);
    expect(getNavigationGuard()).toBe(second);
    setNavigationGuard();
    expect(getNavigationGuard()).toBeNull();
  });
});
