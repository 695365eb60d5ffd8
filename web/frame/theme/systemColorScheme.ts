import type { Theme } from './tokens';

/** "light" when the system prefers a light colour scheme, else "dark" (also where media queries cannot be asked). */
export function systemColorScheme(): Theme {
  try {
    if (typeof window === 'undefined' || typeof window.matchMedia !== 'function') return 'dark';
    return window.matchMedia('(prefers-color-scheme: light)').matches ? 'light' : 'dark';
  } catch {
    return 'dark';
  }
}
