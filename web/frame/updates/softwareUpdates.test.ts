import { describe, expect, it, vi } from 'vitest';
import { builtInReleaseNotes } from './builtInReleaseNotes';
import { isOpenableUrl, openExternalUrl } from './openExternalUrl';
import {
  compareVersions,
  fetchSoftwareUpdates,
  findMandatoryUpdate,
  hasUnreadUpdates,
  latestReleaseDate,
  normalizeUpdateEntry,
  sortUpdates,
  toIsoDate,
  type RemoteAnswer,
  type SoftwareUpdate,
} from './softwareUpdates';

const release = (version: string, date = '', mandatory = false): SoftwareUpdate => ({
  ...normalizeUpdateEntry({ version, date }),
  mandatory,
});

describe('compareVersions', () => {
  it.each([
    ['1.10', '1.9', 1],
    ['1.9', '1.10', -1],
    ['1.1', '1.1.0', 0],
    ['1.1.0', '1.1', 0],
    [' 2.0 ', '1.99.99', 1],
    ['1.2.3', '1.2.4', -1],
    ['1.2rc1', '1.2', 0],
    ['v2', '0', 0],
    ['', '0.0', 0],
    [undefined, '0.1', -1],
    ['10.0.0', '9.9.9', 1],
  ])('%j against %j gives %d', (a, b, expected) => {
    expect(compareVersions(a, b)).toBe(expected);
  });
});

describe('sortUpdates', () => {
  it('puts newer dates first whatever the version', () => {
    const sorted = sortUpdates([release('2.0.0', '2026-01-01'), release('1.5.0', '2026-02-01')]);
    expect(sorted.map((u) => u.version)).toEqual(['1.5.0', '2.0.0']);
  });

  it('orders equal, missing and unreadable dates by version, higher first', () => {
    const sorted = sortUpdates([
      release('1.2.0', '2026-03-01'),
      release('1.10.0', '2026-03-01'),
      release('1.3.0'),
      release('1.4.0', 'soon'),
    ]);
    expect(sorted.map((u) => u.version)).toEqual(['1.10.0', '1.4.0', '1.3.0', '1.2.0']);
  });

  it('returns a copy', () => {
    const list = [release('1.0.0'), release('2.0.0')];
    expect(sortUpdates(list)).not.toBe(list);
    expect(list.map((u) => u.version)).toEqual(['1.0.0', '2.0.0']);
  });
});

describe('findMandatoryUpdate', () => {
  it.each([
    ['one mandatory above the running version', [release('1.2.0', '', true)], '1.2.0'],
    ['the highest of two', [release('1.2.0', '', true), release('1.3.0', '', true)], '1.3.0'],
    ['none equal to the running version', [release('1.1.0', '', true)], null],
    ['none below it', [release('1.0.9', '', true)], null],
    ['none that is optional', [release('9.0.0')], null],
    ['the earlier on equal versions', [release('1.2', '2026-01-01', true), release('1.2.0', '', true)], '1.2'],
  ])('finds %s', (_name, list, expected) => {
    expect(findMandatoryUpdate(list, '1.1.0')?.version ?? null).toBe(expected);
  });
});

describe('normalizeUpdateEntry', () => {
  it('trims texts, fills missing ones and reads the obligation as a truth value', () => {
    expect(normalizeUpdateEntry({ version: ' 1.2 ', date: 20260101, mandatory: 1 })).toEqual({
      version: '1.2',
      date: '20260101',
      description: '',
      download_url: '',
      release_notes: '',
      mandatory: true,
    });
    expect(normalizeUpdateEntry('1.2.0')).toEqual(normalizeUpdateEntry({}));
  });
});

describe('dates', () => {
  it.each([
    ['2026-06-13', '2026-06-13'],
    [' 2026-06-13T23:30:00Z ', '2026-06-13'],
    ['2026-06-14T01:00:00+03:00', '2026-06-13'],
    ['', ''],
    ['later', ''],
    [20260613, ''],
  ])('toIsoDate(%j) is %j', (value, expected) => {
    expect(toIsoDate(value)).toBe(expected);
  });

  it('finds the latest release date', () => {
    expect(latestReleaseDate(builtInReleaseNotes)).toBe('2026-06-13');
    expect(latestReleaseDate([release('1'), release('2', 'x')])).toBeUndefined();
    expect(latestReleaseDate([])).toBeUndefined();
    expect(latestReleaseDate('nope')).toBeUndefined();
  });

  it.each([
    ['seen up to the newest release', builtInReleaseNotes, '2026-06-13', false],
    ['a newer release', [release('1.2.0', '2026-06-14'), ...builtInReleaseNotes], '2026-06-13', true],
    ['nothing seen yet', builtInReleaseNotes, '', true],
    ['an unreadable seen date', builtInReleaseNotes, 'yesterday', true],
    ['no dated release', [release('1.0.0')], '', false],
  ])('unread with %s: %s', (_name, list, seen, expected) => {
    expect(hasUnreadUpdates(list, seen)).toBe(expected);
  });
});

describe('fetchSoftwareUpdates', () => {
  const answer = (status: number, text: string, failure: string | null = null): RemoteAnswer => {
    let data: unknown = text;
    try {
      data = text.trim() === '' ? '' : (JSON.parse(text) as unknown);
    } catch {
      data = text;
    }
    return {
      res: { ok: status >= 200 && status < 300, status },
      data,
      text,
      failure: failure ? { message: failure } : null,
    };
  };
  const read = (result: RemoteAnswer | Error) =>
    fetchSoftwareUpdates(
      vi.fn(async () => {
        if (result instanceof Error) throw result;
        return result;
      }),
      '1.1.0',
    );

  it('asks the feed route for JSON without the session', async () => {
    const remote = vi.fn(async () => answer(200, '[]'));
    await fetchSoftwareUpdates(remote, '1.1.0');
    expect(remote).toHaveBeenCalledWith(
      'zv.softwareUpdates.fetch',
      '/api/v1/misc/software_updates',
      { method: 'GET', headers: { Accept: 'application/json' } },
      {},
    );
  });

  it('reads a feed object, drops entries without version and finds the mandatory one', async () => {
    const result = await read(
      answer(
        200,
        JSON.stringify({
          message: 'hello',
          updates: [{ version: '1.2.0', date: '2026-07-01', mandatory: true }, { date: '2026-08-01' }, { version: '1.1.5' }],
        }),
      ),
    );
    expect(result).toMatchObject({ networkOk: true, apiSuccess: true, serverMessage: 'hello', usedBundledFallback: false });
    expect(result.displayUpdates.map((u) => u.version)).toEqual(['1.2.0', '1.1.5']);
    expect(result.updatesFromServer).toEqual(result.displayUpdates);
    expect(result.mandatoryUpdate?.version).toBe('1.2.0');
  });

  it.each([
    ['a thrown error', new Error('Failed to fetch'), false, 'Failed to fetch'],
    ['a thrown error without message', new Error(''), false, 'Could not load updates.'],
    ['an HTTP 500', answer(500, '{"error":"boom"}', 'boom'), false, 'boom'],
    ['a 200 classed as failed', answer(200, '{"success":false,"error":"nope"}', 'nope'), false, 'nope'],
    ['a body that is not JSON', answer(200, '<html>oops</html>'), true, 'Update server returned invalid JSON.'],
  ])('falls back to the built-in list on %s', async (_name, result, networkOk, message) => {
    const state = await read(result);
    expect(state).toEqual({
      networkOk,
      apiSuccess: false,
      serverMessage: message,
      updatesFromServer: [],
      displayUpdates: builtInReleaseNotes,
      mandatoryUpdate: null,
      usedBundledFallback: true,
    });
  });

  it.each([
    ['an empty body', answer(200, '')],
    ['a JSON number', answer(200, '42')],
    ['an object without updates', answer(200, '{"updates":"none"}')],
  ])('gives empty lists without fallback for %s', async (_name, result) => {
    const state = await read(result);
    expect(state).toMatchObject({ networkOk: true, apiSuccess: true, displayUpdates: [], usedBundledFallback: false });
    expect(state.mandatoryUpdate).toBeNull();
  });
});

describe('openExternalUrl', () => {
  const deps = (inside: boolean, fail = false) => ({
    insideShell: () => inside,
    openWithSystem: vi.fn(async () => {
      if (fail) throw 'Not allowed to open url';
    }),
    openWindow: vi.fn(),
  });

  it.each([
    ['https://orvantelix.com/docs', true],
    ['http://127.0.0.1:9/x', true],
    ['mailto:support@orvantelix.com', true],
    ['tel:+123', true],
    ['javascript:alert(1)', false],
    ['file:///etc/passwd', false],
    ['orvantelix://app/open', false],
    ['/relative', false],
    ['', false],
  ])('%s is openable: %s', (url, expected) => {
    expect(isOpenableUrl(url)).toBe(expected);
  });

  it('uses the system handler inside the shell and a new browsing context outside it', async () => {
    const inside = deps(true);
    await openExternalUrl('https://orvantelix.com', inside);
    expect(inside.openWithSystem).toHaveBeenCalledWith('https://orvantelix.com');
    expect(inside.openWindow).not.toHaveBeenCalled();

    const outside = deps(false);
    await openExternalUrl('https://orvantelix.com', outside);
    expect(outside.openWindow).toHaveBeenCalledWith('https://orvantelix.com');
    expect(outside.openWithSystem).not.toHaveBeenCalled();
  });

  it('never opens a refused address in the web view, and never opens other schemes at all', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const refused = deps(true, true);
    await openExternalUrl('https://orvantelix.com', refused);
    expect(refused.openWindow).not.toHaveBeenCalled();
    expect(error).toHaveBeenCalledWith('Failed to open URL in system browser:', 'Not allowed to open url');

    const outside = deps(false);
    await openExternalUrl('javascript:alert(1)', outside);
    expect(outside.openWindow).not.toHaveBeenCalled();
    error.mockRestore();
    warn.mockRestore();
  });
});
