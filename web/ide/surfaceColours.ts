// The IDE's drawn areas (editor, terminal, plots) on the interface's own surfaces, so that they read as part of
// the program around them rather than as foreign panels.

import { tokenDeclarations, type Theme } from '../frame';

const darkTokens = tokenDeclarations('dark');

/**
 * The dark theme's surfaces. The dark editor theme and the terminal draw light text, so they keep these in
 * either theme of the interface: the editor the page's surface, the terminal the bottom panel's.
 */
export const darkSurfaces = {
  page: darkTokens['--color-bg-primary']!,
  panel: darkTokens['--color-bg-secondary']!,
} as const;

/** Colours of a plot on the surface of its box in the given theme: no background of its own, the theme's text. */
export function plotSurfaceColours(theme: Theme) {
  const tokens = tokenDeclarations(theme);
  return {
    background: 'rgba(0, 0, 0, 0)',
    text: tokens['--color-text-secondary']!,
    grid: tokens['--color-border-medium']!,
    line: tokens['--color-border-strong']!,
  };
}
