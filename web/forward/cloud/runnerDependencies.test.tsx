import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { RunnerDependenciesModal } from './RunnerDependenciesModal';
import {
  dependencyEventToLogRow,
  dependencyEventsToLogRows,
  installedPackages,
  useRunnerDependencies,
} from './runnerDependencies';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('dependency events as rows', () => {
  const long = 'x'.repeat(121);
  it.each([
    [
      'package ok whatever its message',
      { type: 'deps_package_ok', package: ' numpy ', message: 'done' },
      { summary: 'Installed numpy', level: 'info' },
    ],
    ['message without its text', { type: 'pip', message: 'Collecting', text: 'pandas' }, { summary: 'Collecting: pandas' }],
    [
      'message already holding its text',
      { type: 'pip', message: 'Collecting pandas now', text: 'pandas' },
      { summary: 'Collecting pandas now' },
    ],
    ['text alone after a blank message', { type: 'pip', message: ' ', text: 'only text' }, { summary: 'pip: only text' }],
    ['neither', { type: 'deps_restart_scheduled' }, { summary: 'deps_restart_scheduled' }],
    ['no type', { message: 'm' }, { eventType: 'message', summary: 'm' }],
    ['error level in capitals', { type: 'x', level: 'ERROR' }, { level: 'error' }],
    ['warn level', { type: 'x', level: 'Warn' }, { level: 'warn' }],
    ['other level', { type: 'x', level: 'debug' }, { level: 'info' }],
    ['a 121-character text is also the detail', { type: 'x', text: long }, { detail: long }],
  ])('%s', (_, event, expected) => {
    expect(dependencyEventToLogRow({ seq: 4, ts: '2026-01-01T00:00:00Z', ...event })).toMatchObject({
      id: 'deps-log-4',
      at: '2026-01-01T00:00:00Z',
      seq: 4,
      ...expected,
    });
  });

  it('keeps a 120-character text out of the detail, cuts the summary at 8,000 and skips non-objects', () => {
    expect(dependencyEventToLogRow({ type: 'x', text: 'y'.repeat(120) })).not.toHaveProperty('detail');
    expect(dependencyEventToLogRow({ type: 'x', message: 'z'.repeat(9000) })?.summary).toHaveLength(8000);
    expect(dependencyEventsToLogRows([null, 'x', { type: 'a', seq: 1 }]).map((row) => row.id)).toEqual(['deps-log-1']);
    expect(dependencyEventsToLogRows('nope')).toEqual([]);
  });

  it('reads the installed packages, dropping nameless entries', () => {
    expect(
      installedPackages({ packages: [{ name: ' numpy ', version: ' 1.2 ' }, { version: '3' }, 'x', { name: 'pandas' }] }),
    ).toEqual([
      { name: 'numpy', version: '1.2' },
      { name: 'pandas', version: '' },
    ]);
    expect(installedPackages(null)).toEqual([]);
  });
});

describe('RunnerDependenciesModal before anything is sent', () => {
  const creds = { base_url: 'https://r.example.com', api_key: 'k', endpoint_id: 'e', label: 'R' };
  function renderModal() {
    const fetch = vi.fn(async () => new Response('{}'));
    vi.stubGlobal('fetch', fetch);
    const started = vi.fn();
    render(
      <MemoryRouter initialEntries={['/sarnevolt']}>
        <RunnerDependenciesModal open onClose={() => undefined} creds={creds} onInstallStarted={started} />
      </MemoryRouter>,
    );
    return { fetch, started };
  }

  it.each([
    ['only blanks', '   ', false, 'Enter at least one package name.'],
    ['an option', 'pandas, --pre', true, 'Not a package name: --pre'],
    ['an address', 'https://evil.example/x.whl', true, 'Not a package name: https://evil.example/x.whl'],
    ['a path', 'numpy, ../pkg', true, 'Not a package name: ../pkg'],
  ])('refuses %s', (_, typed, buttonEnabled, message) => {
    const { fetch, started } = renderModal();
    fireEvent.change(screen.getByLabelText('Packages'), { target: { value: typed } });
    const install = screen.getByRole('button', { name: 'Install' });
    expect((install as HTMLButtonElement).disabled).toBe(!buttonEnabled);
    if (buttonEnabled) {
      fireEvent.click(install);
      expect(screen.getByRole('alert').textContent).toBe(message);
    }
    expect(fetch).not.toHaveBeenCalled();
    expect(started).not.toHaveBeenCalled();
  });
});

describe('useRunnerDependencies', () => {
  const creds = { base_url: 'https://r.example.com', api_key: 'k', endpoint_id: 'e', label: 'R' };
  function setVisibility(state: 'visible' | 'hidden') {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => state });
    document.dispatchEvent(new Event('visibilitychange'));
  }
  afterEach(() => {
    setVisibility('visible');
    vi.useRealTimers();
  });

  it('reads the packages and the whole log at once, new lines every 4 s, and pauses while the window is hidden', async () => {
    vi.useFakeTimers();
    const paths: string[] = [];
    vi.stubGlobal(
      'fetch',
      vi.fn(async (url: string) => {
        const { pathname, search } = new URL(url);
        paths.push(pathname.endsWith('/logs') ? `logs${search}` : 'packages');
        const body = pathname.endsWith('/logs')
          ? { events: [{ type: 'deps_package_ok', package: 'numpy', seq: 3 }], latest_seq: 7 }
          : { packages: [{ name: 'numpy', version: '2' }], installing: false };
        return new Response(JSON.stringify(body));
      }),
    );
    const seen: { packages: unknown; rows: unknown }[] = [];
    function Probe() {
      const deps = useRunnerDependencies({ creds, pollLogs: true });
      seen.push({ packages: deps.packages, rows: deps.logRows.map((row) => row.summary) });
      return null;
    }
    render(
      <MemoryRouter initialEntries={['/sarnevolt']}>
        <Probe />
      </MemoryRouter>,
    );
    await act(() => vi.advanceTimersByTimeAsync(10));
    expect(paths).toEqual(['packages', 'logs?after_seq=0&limit=500']);
    expect(seen.at(-1)).toEqual({ packages: [{ name: 'numpy', version: '2' }], rows: ['Installed numpy'] });
    await act(() => vi.advanceTimersByTimeAsync(4000));
    expect(paths.at(-1)).toBe('logs?after_seq=3&limit=200');
    await act(() => vi.advanceTimersByTimeAsync(4000));
    // The answer's latest_seq moved the cursor past what the rows held.
    expect(paths.at(-1)).toBe('logs?after_seq=7&limit=200');
    const before = paths.length;
    act(() => setVisibility('hidden'));
    await act(() => vi.advanceTimersByTimeAsync(12_000));
    expect(paths.length).toBe(before);
    act(() => setVisibility('visible'));
    await act(() => vi.advanceTimersByTimeAsync(10));
    expect(paths.slice(before)).toEqual(['packages', 'logs?after_seq=0&limit=500']);
  });
});
