import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as frame from '../frame';
import {
  AppUpdatesPage,
  bundledNoticeText,
  liveUpdatesFailedText,
  noUpdatesText,
  openCardAfterChange,
  toggledCard,
} from './AppUpdatesPage';

vi.mock('../frame', async (original) => ({
  ...(await original<typeof import('../frame')>()),
  useSoftwareUpdates: vi.fn(),
  toastError: vi.fn(),
  openExternalUrl: vi.fn(),
}));
const context = vi.mocked(frame.useSoftwareUpdates);
const toast = vi.mocked(frame.toastError);

type Context = ReturnType<typeof frame.useSoftwareUpdates>;
type Update = Context['displayUpdates'][number];
const release = (version: string, extra: Partial<Update> = {}): Update => ({
  version,
  date: '2026-01-01',
  description: `About ${version}`,
  download_url: '',
  release_notes: '',
  mandatory: false,
  ...extra,
});
const builtIn = [release('1.0.0'), release('0.9.0')];
const markSeen = vi.fn(async () => undefined);
const refetch = vi.fn(async () => undefined);

function state(values: Partial<Context>): Context {
  return {
    loading: false,
    networkOk: true,
    apiSuccess: true,
    serverMessage: '',
    updatesFromServer: [],
    displayUpdates: [],
    mandatoryUpdate: null,
    usedBundledFallback: false,
    appVersion: '1.1.0',
    refetch,
    lastSeenReady: true,
    hasUnreadAppUpdates: false,
    markAppUpdatesSeen: markSeen,
    ...values,
  };
}
const offline: Partial<Context> = {
  networkOk: false,
  apiSuccess: false,
  usedBundledFallback: true,
  displayUpdates: builtIn,
};

function show(values: Partial<Context>) {
  context.mockReturnValue(state(values));
  const view = render(<AppUpdatesPage />);
  return {
    view,
    next(more: Partial<Context>) {
      context.mockReturnValue(state(more));
      view.rerender(<AppUpdatesPage />);
    },
  };
}
const openCards = () =>
  screen
    .queryAllByRole('region')
    .map((region) => region.id)
    .filter((id) => id.startsWith('software-update-p-'));

afterEach(cleanup);
beforeEach(() => {
  context.mockReset();
  toast.mockReset();
  markSeen.mockClear();
});

describe('the open card', () => {
  const cases: [number, number, number][] = [
    [0, 3, 0],
    [2, 3, 2],
    [-1, 3, 0],
    [5, 3, 0],
    [1, 0, -1],
  ];
  it.each(cases)('open %i, %i cards after a change: %i', (open, length, expected) =>
    expect(openCardAfterChange(open, length)).toBe(expected),
  );
  it('toggles one card at a time', () => {
    expect(toggledCard(1, 1)).toBe(-1);
    expect(toggledCard(1, 2)).toBe(2);
  });

  it('opens the first card again on a feed load, not on the built-in list again', () => {
    const page = show({ displayUpdates: [release('2.0.0'), release('1.9.0')] });
    expect(openCards()).toEqual(['software-update-p-0']);
    fireEvent.click(screen.getByRole('button', { name: /v2\.0\.0/ }));
    expect(openCards()).toEqual([]);
    page.next({ displayUpdates: [release('2.0.0'), release('1.9.0')] });
    expect(openCards()).toEqual(['software-update-p-0']);
    fireEvent.click(screen.getByRole('button', { name: /v1\.9\.0/ }));
    expect(openCards()).toEqual(['software-update-p-1']);
    page.next({ displayUpdates: [release('2.0.0')] });
    expect(openCards()).toEqual(['software-update-p-0']);
    page.next(offline);
    fireEvent.click(screen.getByRole('button', { name: /v1\.0\.0/ }));
    page.next({ ...offline, loading: true });
    page.next(offline);
    expect(openCards()).toEqual([]);
  }, 30_000);

  it('marks the list seen after each completed load, not while loading', () => {
    const page = show({ loading: true });
    expect(markSeen).not.toHaveBeenCalled();
    page.next({ displayUpdates: [release('2.0.0')] });
    expect(markSeen).toHaveBeenCalledTimes(1);
    page.next({ displayUpdates: [release('2.0.0')] });
    expect(markSeen).toHaveBeenCalledTimes(2);
  });
});

describe('notices, badge, empty state and toast', () => {
  it('shows the built-in copy with its notice, badge and one toast per visit', async () => {
    const page = show(offline);
    expect(screen.getByRole('status').textContent).toBe(bundledNoticeText);
    expect(screen.getByText('Offline copy')).toBeTruthy();
    expect(toast.mock.calls).toEqual([[liveUpdatesFailedText]]);
    page.next({ ...offline, loading: true });
    page.next({ ...offline, serverMessage: 'HTTP 502' });
    expect(toast).toHaveBeenCalledTimes(1);
    page.view.unmount();
    show({ ...offline, serverMessage: 'Upstream is down' });
    expect(toast).toHaveBeenCalledTimes(2);
    expect(toast).toHaveBeenLastCalledWith(
      frame.friendlyErrorMessage('Upstream is down', { fallback: liveUpdatesFailedText }),
    );
  });

  it('shows the empty state without a notice, and the server message when the feed reports failure', () => {
    const page = show({});
    expect(screen.getByRole('heading', { name: 'No published updates' })).toBeTruthy();
    expect(screen.getByText(noUpdatesText)).toBeTruthy();
    expect(screen.queryByRole('status')).toBeNull();
    page.next({ apiSuccess: false, serverMessage: 'Maintenance' });
    expect(screen.getByRole('status').textContent).toBe('Maintenance');
    page.next({ apiSuccess: false, displayUpdates: [release('2.0.0')] });
    expect(screen.getByRole('status').textContent).toBe('The update server reported an issue.');
    expect(screen.queryByText('Offline copy')).toBeNull();
    expect(toast).not.toHaveBeenCalled();
  });

  it('opens More Details and note links through the opener, apart from the toggle', async () => {
    show({
      displayUpdates: [
        release('2.0.0', { download_url: 'https://example.test/dl', release_notes: 'See [notes](https://example.test/n)' }),
      ],
    });
    fireEvent.click(screen.getByRole('button', { name: 'More Details...' }));
    expect(openCards()).toEqual(['software-update-p-0']);
    await act(async () => fireEvent.click(screen.getByRole('link', { name: 'notes' })));
    expect(vi.mocked(frame.openExternalUrl).mock.calls).toEqual([['https://example.test/dl'], ['https://example.test/n']]);
  });
});
