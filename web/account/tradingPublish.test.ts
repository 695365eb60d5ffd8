import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { remoteServerBaseUrl, useAppStore, type UserData } from '../frame';
import {
  accountSizeOf,
  defaultTradingPublish,
  hasPublishCredentials,
  isPublishDue,
  localDateStamp,
  mergeSharingAnswer,
  normalizeTradingPublish,
  patchSharing,
  postPublish,
  publicPerformanceUrl,
  publicSlugOf,
  readTradingPublish,
  type TradingPublish,
} from './tradingPublish';

const site = 'https://orvantelix.test';

describe('reading the stored sharing record', () => {
  const cases: [string, unknown, Partial<TradingPublish>][] = [
    ['missing', undefined, {}],
    ['not an object', 'yes', {}],
    ['a list', [true], {}],
    ['truthy but not true', { publishing_enabled: 'true', visibility: 'PUBLIC' }, {}],
    [
      'well formed',
      {
        publishing_enabled: true,
        visibility: 'public',
        zv_account_id: '7',
        public_slug: 's',
        public_url: 'u',
        last_synced_at: 'whenever',
        last_publish_local_date: '2026-03-04',
        owner_email: ' Me@X.Y ',
      },
      {
        publishing_enabled: true,
        visibility: 'public',
        zv_account_id: '7',
        public_slug: 's',
        public_url: 'u',
        last_synced_at: 'whenever',
        last_publish_local_date: '2026-03-04',
        owner_email: 'me@x.y',
      },
    ],
    ['non-text fields', { zv_account_id: 7, public_slug: 1, public_url: {}, last_synced_at: false }, {}],
    ['an unparsable date', { last_publish_local_date: 'soon' }, {}],
  ];
  it.each(cases)('%s', (_name, stored, expected) => {
    expect(normalizeTradingPublish(stored)).toEqual({ ...defaultTradingPublish(), ...expected });
    expect(readTradingPublish({ trading_publish: stored as Record<string, unknown> })).toEqual(
      normalizeTradingPublish(stored),
    );
  });
});

describe('merging an answer into the record', () => {
  const start: TradingPublish = {
    ...defaultTradingPublish(),
    visibility: 'public',
    public_slug: 'old',
    public_url: 'https://old',
    last_synced_at: '2026-01-01T00:00:00.000Z',
    last_publish_local_date: '2026-01-01',
  };
  it('takes the id as text, flags and clears texts the answer leaves null', () => {
    const merged = mergeSharingAnswer(start, {
      success: true,
      account_id: 42,
      external_account_id: 'ext',
      publishing_enabled: true,
      visibility: 'private',
      public_slug: null,
      public_url: null,
      last_synced_at: null,
    });
    expect(merged).toEqual({
      ...start,
      zv_account_id: '42',
      publishing_enabled: true,
      visibility: 'private',
      public_slug: null,
      public_url: null,
      last_synced_at: null,
    });
    expect(merged).not.toHaveProperty('external_account_id');
  });
  it('leaves fields of other types alone and takes a given date', () => {
    const merged = mergeSharingAnswer(
      start,
      { success: true, account_id: null, publishing_enabled: 'yes', visibility: 'all', public_slug: 3 },
      { last_publish_local_date: '2026-02-03' },
    );
    expect(merged).toEqual({ ...start, last_publish_local_date: '2026-02-03' });
    expect(mergeSharingAnswer(start, { success: true }, { last_publish_local_date: '' })).toEqual(start);
  });
});

describe('dates and due accounts', () => {
  afterEach(() => vi.useRealTimers());
  it('stamps the local calendar date', () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2026, 0, 5, 23, 59));
    expect(localDateStamp()).toBe('2026-01-05');
    expect(localDateStamp(new Date(987, 10, 20, 0, 1))).toBe('0987-11-20');
  });
  const on = { ...defaultTradingPublish(), publishing_enabled: true };
  const cases: [string, TradingPublish, boolean][] = [
    ['off', { ...defaultTradingPublish(), last_publish_local_date: '2026-01-01' }, false],
    ['on, never published', on, true],
    ['on, published today', { ...on, last_publish_local_date: '2026-02-02' }, false],
    ['on, published yesterday', { ...on, last_publish_local_date: '2026-02-01' }, true],
  ];
  it.each(cases)('due: %s', (_name, record, due) => expect(isPublishDue(record, '2026-02-02')).toBe(due));
});

describe('credentials and account size', () => {
  const cases: [string, Record<string, unknown>, boolean][] = [
    ['key pair', { id: 'a', apiKey: 'k', secret: 's' }, true],
    ['key without secret', { id: 'a', apiKey: 'k', secret: '' }, false],
    ['OAuth link', { id: 'a', alpaca_auth: 'oauth', zv_oauth_link_id: 'l' }, true],
    ['OAuth without link', { id: 'a', alpaca_auth: 'oauth', zv_oauth_link_id: '' }, false],
    ['link but key-pair mode', { id: 'a', alpaca_auth: 'api_key', zv_oauth_link_id: 'l' }, false],
    ['no id', { apiKey: 'k', secret: 's' }, false],
  ];
  it.each(cases)('credentials: %s', (_name, account, expected) => expect(hasPublishCredentials(account)).toBe(expected));
  const sizes: [Record<string, unknown>, number | undefined][] = [
    [{ equity: '1234.5', portfolio_value: 9, cash: 8 }, 1234.5],
    [{ equity: null, portfolio_value: 9, cash: 8 }, 9],
    [{ cash: '77abc' }, 77],
    [{ equity: 'n/a', cash: 8 }, undefined],
    [{}, undefined],
  ];
  it.each(sizes)('size of %o is %s', (account, size) => expect(accountSizeOf(account)).toBe(size));
});

describe('the public link', () => {
  const cases: [string, unknown, unknown, string | undefined][] = [
    ['an address on the site, trimmed', null, ` ${site}/performance/abc?x=1 `, `${site}/performance/abc?x=1`],
    ['another origin: its public slug', null, 'https://api.elsewhere/trading/public/xyz#top', `${site}/performance/xyz`],
    ['another origin: its performance slug', null, 'https://api.elsewhere/performance/p1/more', `${site}/performance/p1`],
    ['the slug first, encoded', ' my slug ', 'https://api.elsewhere/trading/public/xyz', `${site}/performance/my%20slug`],
    ['no slug anywhere', '  ', 'https://api.elsewhere/other', undefined],
    ['nothing', null, null, undefined],
    ['not http', null, 'ftp://orvantelix.test/performance/', undefined],
  ];
  it.each(cases)('%s', (_name, slug, url, link) => {
    expect(publicPerformanceUrl({ public_slug: slug, public_url: url }, `${site}/`)).toBe(link);
  });
  it('finds the slug up to the next separator', () => {
    expect(publicSlugOf(null, 'https://x/performance/a?b')).toBe('a');
    expect(publicSlugOf(null, 'https://x/performance/')).toBeUndefined();
  });
});

describe('the sharing calls', () => {
  const fetchMock = vi.fn<typeof fetch>();
  const LOG_ROUTE = '/api/v1/misc/log';
  const signedIn: UserData = { email: 'a@b.c', username: 'abcd', token: 'tok-1' };
  const calls = () => fetchMock.mock.calls.filter(([url]) => !String(url).endsWith(LOG_ROUTE));
  /** Every request but the failure log gets `make`'s answer, or what `make` throws. */
  function answer(make: () => Response) {
    fetchMock.mockImplementation(async (input) => (String(input).endsWith(LOG_ROUTE) ? new Response('{}') : make()));
  }
  beforeEach(() => {
    fetchMock.mockReset();
    vi.stubGlobal('fetch', fetchMock);
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    useAppStore.getState().setUser(signedIn);
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
    useAppStore.getState().clearUser();
  });

  it('refuses with 401 before any request when nobody is signed in or the token is empty', async () => {
    answer(() => new Response('{}'));
    for (const user of [null, { ...signedIn, token: '' }]) {
      if (user === null) useAppStore.getState().clearUser();
      else useAppStore.getState().setUser(user);
      for (const call of [() => patchSharing({ external_account_id: 'a' }), () => postPublish({})]) {
        await expect(call()).resolves.toEqual({ success: false, error: 'Not signed in', status: 401 });
      }
    }
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it('sends the request with the session token and leaves out keys without a value', async () => {
    answer(() => new Response(JSON.stringify({ account_id: 5, publishing_enabled: true })));
    const result = await patchSharing({ external_account_id: 'PA1', publishing_enabled: true, name: undefined });
    expect(result).toEqual({
      success: true,
      account_id: 5,
      external_account_id: null,
      publishing_enabled: true,
      visibility: null,
      public_slug: null,
      public_url: null,
      last_synced_at: null,
    });
    await postPublish({ external_account_id: 'PA1' });
    const [patchUrl, patchInit] = calls()[0] ?? [];
    const [postUrl, postInit] = calls()[1] ?? [];
    expect(patchUrl).toBe(`${remoteServerBaseUrl}/api/v1/trading/sharing`);
    expect(patchInit?.method).toBe('PATCH');
    expect(patchInit?.body).toBe('{"external_account_id":"PA1","publishing_enabled":true}');
    expect((patchInit?.headers as Record<string, string>).Authorization).toBe('tok-1');
    expect(postUrl).toBe(`${remoteServerBaseUrl}/api/v1/trading/publish`);
    expect(postInit?.method).toBe('POST');
  });

  const failures: [string, () => Response, Record<string, unknown>][] = [
    ['403 without a message', () => new Response('', { status: 403 }), { error: 'HTTP 403', status: 403 }],
    [
      '403 with a detail',
      () => new Response(JSON.stringify({ detail: 'Publishing is disabled' }), { status: 403 }),
      { error: 'Publishing is disabled', status: 403 },
    ],
    ['401 from the service', () => new Response('expired', { status: 401 }), { error: 'expired', status: 401 }],
    ['an answer that is no object', () => new Response('[1]'), { error: 'Invalid server response.' }],
    [
      'the network',
      () => {
        throw new TypeError('Failed to fetch');
      },
      { error: 'Failed to fetch' },
    ],
    [
      'a thrown non-error',
      () => {
        throw 'boom';
      },
      { error: 'Network error' },
    ],
  ];
  it.each(failures)('gives a failure for %s and never rejects', async (_name, make, expected) => {
    answer(make);
    await expect(postPublish({})).resolves.toEqual({ success: false, ...expected });
  });
});
