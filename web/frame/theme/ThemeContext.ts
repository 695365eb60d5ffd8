import { createContext, useContext } from 'react';
import type { Theme } from './tokens';

export interface ThemeContextValue {
  theme: Theme;
  toggleTheme: () => void;
  setTheme: (theme: Theme) => void;
}

/** What components see outside a provider, and before the provider has read the stored theme. */
export const fallbackThemeContext: ThemeContextValue = Object.freeze({
  theme: 'dark',
  toggleTheme: () => {},
  setTheme: () => {},
});

export const ThemeContext = createContext<ThemeContextValue>(fallbackThemeContext);

export function useTheme(): ThemeContextValue {
  return useContext(ThemeContext);
}
