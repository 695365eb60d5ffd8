import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { colorModeKey, memoryColorModeStore, ThemeProvider, type ColorModeStore } from './ThemeProvider';
import { useTheme } from './ThemeContext';
import { AppConfigStore, CONFIG_FILE } from '../config/appConfigStore';
import { createFaultyFileService } from '../shell/testing/faultyConfigFiles';
import type { Theme } from './tokens';
import { reportThemeToShell } from './nativeTheme';
import { createBrowserShell } from '../shell';

function Probe() {
  const { theme, toggleTheme, setTheme } = useTheme();
  return (
    <div>
      <span data-testid="theme">{theme}</span>
      <button onClick={toggleTheme}>toggle</button>
      <button onClick={() => setTheme('light')}>light</button>
    </div>
  );
}

function recordingStore(initial: Record<string, unknown> = {}) {
  const store = memoryColorModeStore(initial);
  const writes: unknown[] = [];
  const recorded: ColorModeStore = {
    init: () => store.init(),
    get: (key) => store.get(key),
    set: (key, value) => {
      writes.push(value);
      return store.set(key, value);
    },
  };
  return { store: recorded, writes, stored: () => store.get(colorModeKey) };
}

function setSystemPrefersLight(light: boolean) {
  vi.stubGlobal('matchMedia', (query: string) => ({ matches: light && query === '(prefers-color-scheme: light)' }));
}

function renderProvider(configStore: ColorModeStore, defaultTheme?: Theme) {
  return render(
    <ThemeProvider defaultTheme={defaultTheme} configStore={configStore}>
      <Probe />
    </ThemeProvider>,
  );
}

const rootTheme = () => document.documentElement.getAttribute('data-theme');
const shownTheme = () => screen.getByTestId('theme').textContent;

beforeEach(() => {
  document.documentElement.removeAttribute('data-theme');
  setSystemPrefersLight(true);
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('ThemeProvider', () => {
  const openings: { name: string; saved: Record<string, unknown>; defaultTheme?: Theme; opens: Theme }[] = [
    {
      name: 'opens dark on a first start whatever the system prefers, and stores dark',
      saved: {},
      defaultTheme: 'dark',
      opens: 'dark',
    },
    { name: 'opens in a stored light theme', saved: { [colorModeKey]: 'light' }, defaultTheme: 'dark', opens: 'light' },
    ...['Light', '', null, { mode: 'light' }].map((bad) => ({
      name: `replaces the stored value ${JSON.stringify(bad)} by the default`,
      saved: { [colorModeKey]: bad },
      defaultTheme: 'dark' as const,
      opens: 'dark' as const,
    })),
    { name: 'takes the system preference when no default is given', saved: {}, opens: 'light' },
  ];
  it.each(openings)('$name', async ({ saved, defaultTheme, opens }) => {
    const { store, stored } = recordingStore(saved);
    renderProvider(store, defaultTheme);
    await waitFor(() => expect(rootTheme()).toBe(opens));
    expect(shownTheme()).toBe(opens);
    expect(stored()).toBe(opens);
  });

  it('leaves the root attribute absent and shows the fallback until the stored theme is read', async () => {
    let finishInit: () => void = () => {};
    const { store } = recordingStore({ [colorModeKey]: 'light' });
    const slow: ColorModeStore = { ...store, init: () => new Promise<void>((r) => (finishInit = r)) };
    renderProvider(slow, 'dark');
    expect(rootTheme()).toBeNull();
    expect(shownTheme()).toBe('dark');
    act(() => screen.getByText('toggle').click()); // does nothing yet
    await act(async () => finishInit());
    expect(shownTheme()).toBe('light');
    expect(rootTheme()).toBe('light');
  });

  it('toggles and stores each change; twice returns to the first theme', async () => {
    const { store, stored } = recordingStore();
    renderProvider(store, 'dark');
    await waitFor(() => expect(rootTheme()).toBe('dark'));
    act(() => screen.getByText('toggle').click());
    expect(rootTheme()).toBe('light');
    await waitFor(() => expect(stored()).toBe('light'));
    act(() => screen.getByText('toggle').click());
    expect(rootTheme()).toBe('dark');
    await waitFor(() => expect(stored()).toBe('dark'));
    act(() => screen.getByText('light').click());
    expect(shownTheme()).toBe('light');
  });

  it('uses the default theme without storing it when the configuration cannot be read', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { store, writes } = recordingStore();
    const broken: ColorModeStore = { ...store, init: () => Promise.reject(new Error('unreadable')) };
    renderProvider(broken, 'light');
    await waitFor(() => expect(rootTheme()).toBe('light'));
    expect(error).toHaveBeenCalledWith('Failed to load theme from config:', expect.any(Error));
    // Only the write that follows the theme taking effect; the failed read stores nothing itself.
    await waitFor(() => expect(writes).toEqual(['light']));
  });

  describe('with the application configuration', () => {
    function configured(text?: string) {
      const fs = createFaultyFileService(text === undefined ? {} : { [CONFIG_FILE]: text });
      return { fs, config: new AppConfigStore(fs), file: () => JSON.parse(fs.files.get(CONFIG_FILE) ?? '{}') };
    }
    beforeEach(() => {
      vi.spyOn(console, 'log').mockImplementation(() => {});
      vi.spyOn(console, 'warn').mockImplementation(() => {});
    });

    it('stores the default of a first start once, without an error', async () => {
      const error = vi.spyOn(console, 'error').mockImplementation(() => {});
      const { config, file } = configured();
      renderProvider(config, 'dark');
      await waitFor(() => expect(file()).toEqual({ [colorModeKey]: 'dark' }));
      expect(error).not.toHaveBeenCalled();
    });

    it("does not replace a stored mode it could not read, and keeps the user's later choice", async () => {
      vi.spyOn(console, 'error').mockImplementation(() => {});
      const { fs, config, file } = configured(JSON.stringify({ [colorModeKey]: 'light', other: 1 }));
      fs.fail('readText', /app_config\.json/, 1);
      renderProvider(config, 'dark');
      await waitFor(() => expect(rootTheme()).toBe('dark'));
      await config.writeQueue;
      await new Promise((resolve) => setTimeout(resolve, 20));
      await config.writeQueue;
      expect(file()).toEqual({ [colorModeKey]: 'light', other: 1 });

      act(() => screen.getByText('toggle').click());
      await waitFor(() => expect(file()).toEqual({ [colorModeKey]: 'light', other: 1 }));
      act(() => screen.getByText('toggle').click());
      await waitFor(() => expect(file()).toEqual({ [colorModeKey]: 'dark', other: 1 }));
    });
  });

  it('reports a failed save and keeps the theme', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { store } = recordingStore({ [colorModeKey]: 'dark' });
    const failing: ColorModeStore = { ...store, set: () => Promise.reject(new Error('disk full')) };
    renderProvider(failing, 'dark');
    await waitFor(() => expect(rootTheme()).toBe('dark'));
    act(() => screen.getByText('toggle').click());
    expect(shownTheme()).toBe('light');
    await waitFor(() => expect(error).toHaveBeenCalledWith('Failed to save theme:', expect.any(Error)));
  });
});

describe('the theme reported to the shell', () => {
  it('reports the stored theme once it is on the page, then every change, and nothing before', async () => {
    let finishInit: () => void = () => {};
    const { store } = recordingStore({ [colorModeKey]: 'light' });
    const slow: ColorModeStore = { ...store, init: () => new Promise<void>((r) => (finishInit = r)) };
    const reported: Theme[] = [];
    render(
      <ThemeProvider defaultTheme="dark" configStore={slow} onThemeApplied={(theme) => reported.push(theme)}>
        <Probe />
      </ThemeProvider>,
    );
    expect(reported).toEqual([]);
    await act(async () => finishInit());
    expect(reported).toEqual(['light']);
    act(() => screen.getByText('toggle').click());
    act(() => screen.getByText('toggle').click());
    expect(reported).toEqual(['light', 'dark', 'light']);
  });

  it('reaches the native dialogs through set_native_theme inside the shell only', async () => {
    const shell = createBrowserShell();
    shell.handle('set_native_theme', () => null);
    reportThemeToShell('light');
    expect(shell.calls).toEqual([]); // a plain browser has no native dialogs

    vi.stubGlobal('__ORVANTELIX__', shell);
    vi.stubGlobal('__ORVANTELIX_SHELL__', true);
    reportThemeToShell('dark');
    expect(shell.calls).toEqual([{ key: 'set_native_theme', args: { theme: 'dark' } }]);

    // A shell that refuses leaves a warning and nothing else.
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    shell.handle('set_native_theme', () => {
      throw 'Command set_native_theme not found';
    });
    reportThemeToShell('light');
    await waitFor(() => expect(warn).toHaveBeenCalledTimes(1));
  });
});

describe('useTheme outside a provider', () => {
  it('gives dark and setters that do nothing', () => {
    render(<Probe />);
    expect(shownTheme()).toBe('dark');
    act(() => screen.getByText('toggle').click());
    act(() => screen.getByText('light').click());
    expect(shownTheme()).toBe('dark');
    expect(rootTheme()).toBeNull();
  });
});
