import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { fallbackThemeContext, ThemeContext, type ThemeContextValue } from './ThemeContext';
import { systemColorScheme } from './systemColorScheme';
import type { Theme } from './tokens';

/** Configuration key of the saved colour mode. */
export const colorModeKey = 'default_color_mode';

/** The part of the application configuration store that the theme uses. */
export interface ColorModeStore {
  init(): Promise<unknown>;
  get(key: string): unknown;
  set(key: string, value: unknown): Promise<void>;
  /** Sets the key only while it still holds `expected` in a configuration that loaded (else rejects). */
  setIfUnchanged?(key: string, expected: unknown, value: unknown): Promise<void>;
}

/** A store that keeps the colour mode for the page's lifetime only; stands in until one is given. */
export function memoryColorModeStore(initial: Record<string, unknown> = {}): ColorModeStore {
  const values = { ...initial };
  return {
    init: async () => values,
    get: (key) => values[key],
    set: async (key, value) => {
      values[key] = value;
    },
  };
}

const pageColorModeStore = memoryColorModeStore();

export function isTheme(value: unknown): value is Theme {
  return value === 'dark' || value === 'light';
}

/** What the colour mode was chosen from at start: the stored value, which a first save may replace only. */
interface StartingPoint {
  theme: Theme;
  stored: unknown;
}

function save(store: ColorModeStore, theme: Theme, start?: StartingPoint): void {
  Promise.resolve()
    .then(() =>
      // A default chosen at start replaces only the value it was chosen over: never a colour mode that a
      // reading which failed did not see.
      start !== undefined && store.setIfUnchanged
        ? store.setIfUnchanged(colorModeKey, start.stored, theme)
        : store.set(colorModeKey, theme),
    )
    .catch((error: unknown) => console.error('Failed to save theme:', error));
}

export interface ThemeProviderProps {
  children?: ReactNode;
  /** The theme of a first start; without one the system's preference decides. */
  defaultTheme?: Theme;
  /** Where the colour mode is saved: the application configuration. */
  configStore?: ColorModeStore;
  /** Told each theme once it is on the page: the one read at start and every change after it. */
  onThemeApplied?: (theme: Theme) => void;
}

/**
 * Holds the theme, saves it in the configuration and puts it on the root element as `data-theme`.
 * Until the saved theme has been read, children see the fallback of `useTheme`.
 */
export function ThemeProvider({
  children,
  defaultTheme,
  configStore = pageColorModeStore,
  onThemeApplied,
}: ThemeProviderProps) {
  const [theme, setThemeState] = useState<Theme>(defaultTheme ?? 'dark');
  const [loaded, setLoaded] = useState(false);
  const start = useRef<StartingPoint | undefined>(undefined);
  // Read when the theme changes, so that a new callback alone reports nothing.
  const applied = useRef(onThemeApplied);
  applied.current = onThemeApplied;

  useEffect(() => {
    let cancelled = false;
    const fallback = () => defaultTheme ?? systemColorScheme();
    (async (): Promise<StartingPoint> => {
      try {
        await configStore.init();
        const stored = configStore.get(colorModeKey);
        if (isTheme(stored)) return { theme: stored, stored };
        const chosen: StartingPoint = { theme: fallback(), stored };
        save(configStore, chosen.theme, chosen);
        return chosen;
      } catch (error) {
        console.error('Failed to load theme from config:', error);
        return { theme: fallback(), stored: undefined };
      }
    })().then((chosen) => {
      if (cancelled) return;
      start.current = chosen;
      setThemeState(chosen.theme);
      setLoaded(true);
    });
    return () => {
      cancelled = true;
    };
  }, [configStore, defaultTheme]);

  useEffect(() => {
    if (!loaded) return;
    document.documentElement.setAttribute('data-theme', theme);
    applied.current?.(theme);
    const first = start.current;
    start.current = undefined;
    // The starting theme was saved at start where it had to be; every later one is the user's own choice.
    if (first !== undefined && first.theme === theme && configStore.setIfUnchanged) return;
    save(configStore, theme);
  }, [configStore, loaded, theme]);

  const toggleTheme = useCallback(() => setThemeState((t) => (t === 'dark' ? 'light' : 'dark')), []);
  const setTheme = useCallback((next: Theme) => {
    if (isTheme(next)) setThemeState(next);
  }, []);

  const value = useMemo<ThemeContextValue>(
    () => (loaded ? { theme, toggleTheme, setTheme } : fallbackThemeContext),
    [loaded, theme, toggleTheme, setTheme],
  );
  // The provider is always rendered, so the children keep their state when the theme arrives.
  return <ThemeContext.Provider value={value}>{children}</ThemeContext.Provider>;
}
