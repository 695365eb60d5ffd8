// The leave guard of the IDE page and what the sidebar does with it: clicks on the rail that would leave
// the IDE while its guard asks for confirmation are held back for the leave dialog.

import type { MouseEvent, ReactNode } from 'react';

export interface NavigationGuard {
  shouldConfirmLeave(): boolean;
}

let guard: NavigationGuard | null = null;

/** Puts the guard into the one slot, replacing any earlier one; nothing empties the slot. */
export function setNavigationGuard(next?: NavigationGuard | null): void {
  guard = next ?? null;
}

export function getNavigationGuard(): NavigationGuard | null {
  return guard;
}

export const ideRoutePath = '/orvan-telix';

/** Trimmed, without trailing slashes ("/" when nothing is left); empty for a non-text, "" or "#". */
export function normalizeRoutePath(path: unknown): string {
  if (typeof path !== 'string') return '';
  const text = path.trim();
  if (text === '' || text === '#') return '';
  const stripped = text.replace(/\/+$/, '');
  return stripped === '' ? '/' : stripped;
}

const routeLabels: Record<string, string> = {
  '/': 'Dashboard',
  '/trade': 'Trade',
  [ideRoutePath]: 'Orvantelix',
  '/auto-trading': 'AutoTrading',
  '/sarnevolt': 'Sarnevolt',
  '/notifications': 'App Updates',
  '/account': 'Trading Accounts',
  '/settings': 'Settings',
  '/support': 'Support',
};

/** The name of a route for the leave dialog. */
export function routeLabel(path: unknown): string {
  return routeLabels[normalizeRoutePath(path)] ?? 'this page';
}

export interface SidebarLinkItem {
  label: string;
  href: string;
  icon: ReactNode;
  external?: boolean;
  onClick?: (event: MouseEvent<HTMLAnchorElement>) => void;
}

export interface SidebarDividerItem {
  divider: true;
  className?: string;
}

export type SidebarItem = SidebarLinkItem | SidebarDividerItem;

export function isDivider(item: SidebarItem): item is SidebarDividerItem {
  return 'divider' in item && item.divider === true;
}

/**
 * The items with a click handler that first runs the item's own; then, on the IDE page, a click that
 * would leave it while the registered guard asks for confirmation is cancelled and handed to `blocked`.
 */
export function withLeaveGuard(items: SidebarItem[], currentPath: string, blocked: (target: string) => void): SidebarItem[] {
  return items.map((item) => {
    if (isDivider(item)) return item;
    const href: unknown = item.href;
    if (typeof href !== 'string' || href === '' || href === '#') return item;
    const own = item.onClick;
    return {
      ...item,
      onClick: (event: MouseEvent<HTMLAnchorElement>) => {
        own?.(event);
        if (event.defaultPrevented) return;
        const current = getNavigationGuard();
        if (
          currentPath === ideRoutePath &&
          normalizeRoutePath(href) !== ideRoutePath &&
          current !== null &&
          current.shouldConfirmLeave()
        ) {
          event.preventDefault();
          blocked(href);
        }
      },
    };
  });
}
