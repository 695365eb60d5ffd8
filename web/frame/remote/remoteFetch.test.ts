import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import { remoteServerBaseUrl } from '../appConstants';
import { useAppStore } from '../store/appStore';
import { onSessionExpired, sessionExpiredText, useSignInNotice } from '../session/sessionExpiry';
import {
  isRemoteServiceUrl,
  remoteFetch,
  remoteRequestHeaders,
  sessionAuthHeader,
  type RemoteClientOptions,
} from './remoteFetch';

const fetchMock = vi.fn<typeof fetch>();
const LOG_ROUTE = '/api/v1/misc/log';

beforeEach(() => {
  fetchMock.mockReset();
  vi.stubGlobal('fetch', fetchMock);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  useAppStore.getState().setUser({ email: 'a@b.c', token: 'session-token-1' });
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  useAppStore.getState().clearUser();
});

/** Answers the call under test with `res`, and every client-log post with 200. */
function answer(res: Response | Error) {
  fetchMock.mockImplementation(async (input) => {
    if (String(input).endsWith(LOG_ROUTE)) return new Response('{}');
    if (res instanceof Error) throw res;
    return res;
  });
}

const calls = () => fetchMock.mock.calls.filter(([url]) => !String(url).endsWith(LOG_ROUTE));
const logPosts = () => fetchMock.mock.calls.filter(([url]) => String(url).endsWith(LOG_ROUTE));

describe('request headers', () => {
  it.each([
    ['JSON on every request', {}, undefined, { 'Content-Type': 'application/json' }],
    ['session header', { Authorization: 'T' }, undefined, { 'Content-Type': 'application/json', Authorization: 'T' }],
    [
      "caller's headers win when spelled the same",
      { Authorization: 'T' },
      { 'Content-Type': 'text/plain', Authorization: 'Other' },
      { 'Content-Type': 'text/plain', Authorization: 'Other' },
    ],
    [
      "caller's headers win whatever their letter case",
      { Authorization: 'T' },
      { 'content-type': 'text/plain', authorization: 'Other' },
      { 'content-type': 'text/plain', authorization: 'Other' },
    ],
    [
      'extra headers are added',
      {},
      { Accept: 'application/json' },
      { 'Content-Type': 'application/json', Accept: 'application/json' },
    ],
    ['a Headers object', {}, new Headers({ 'X-Trace': '1' }), { 'Content-Type': 'application/json', 'x-trace': '1' }],
    ['a list of pairs', {}, [['X-Trace', '2']], { 'Content-Type': 'application/json', 'X-Trace': '2' }],
  ])('%s', (_, auth, given, expected) => {
    expect(remoteRequestHeaders(auth, given as HeadersInit | undefined)).toEqual(expected);
  });

  it('takes the bare session token of the signed-in user', () => {
    expect(sessionAuthHeader(true)).toEqual({ Authorization: 'session-token-1' });
    expect(sessionAuthHeader(false)).toEqual({});
    useAppStore.getState().setUser({ email: 'x', token: '' });
    expect(sessionAuthHeader(true)).toEqual({});
    useAppStore.getState().clearUser();
    expect(sessionAuthHeader(true)).toEqual({});
  });

  it.each([
    [`${remoteServerBaseUrl}/api/v1/x`, true],
    [`${remoteServerBaseUrl}:444/api`, false],
    ['https://evil.example/api', false],
    ['http://127.0.0.1:8000/x', false],
    ['not a url', false],
  ])('%s belongs to the remote service: %s', (url, expected) => {
    expect(isRemoteServiceUrl(url)).toBe(expected);
  });
});

describe('remoteFetch', () => {
  it('appends routes to the base address and sends the token to it', async () => {
    answer(new Response('{"symbols":[]}'));
    const result = await remoteFetch('zv.t.op', '/api/v1/misc/all_symbols', {}, { auth: true });
    const [url, init] = calls()[0]!;
    expect(url).toBe(`${remoteServerBaseUrl}/api/v1/misc/all_symbols`);
    expect(init?.headers).toEqual({ 'Content-Type': 'application/json', Authorization: 'session-token-1' });
    expect(result).toMatchObject({ data: { symbols: [] }, text: '{"symbols":[]}', failure: null });
  });

  it('requests absolute addresses unchanged and never sends the token to another origin', async () => {
    answer(new Response('{}'));
    await remoteFetch('zv.t.op', 'https://elsewhere.example/hook?x=1', { method: 'post' }, { auth: true });
    const [url, init] = calls()[0]!;
    expect(url).toBe('https://elsewhere.example/hook?x=1');
    expect(init).toMatchObject({ method: 'post', headers: { 'Content-Type': 'application/json' } });
  });

  it.each([
    { name: 'a call with the session token', route: '/r', init: {}, auth: true, redirect: 'error' },
    { name: 'one that asks to follow', route: '/r', init: { redirect: 'follow' as const }, auth: true, redirect: 'error' },
    {
      name: "the caller's own Authorization",
      route: '/r',
      init: { headers: { authorization: 'x' } },
      auth: false,
      redirect: 'error',
    },
    { name: 'a call without the token', route: '/r', init: {}, auth: false, redirect: undefined },
    {
      name: 'a token call to another origin',
      route: 'https://elsewhere.example/x',
      init: {},
      auth: true,
      redirect: undefined,
    },
    { name: 'a token call with no one signed in', route: '/r', init: {}, auth: true, redirect: undefined, signedOut: true },
  ])('redirect mode of $name: $redirect', async ({ route, init, auth, redirect, signedOut }) => {
    if (signedOut) useAppStore.getState().clearUser();
    answer(new Response('{}'));
    await remoteFetch('zv.t.op', route, init, { auth });
    expect(calls()[0]![1]?.redirect).toBe(redirect);
  });

  it('refuses an answer that came through a redirect on a call with the session token, and reports it', async () => {
    const moved = new Response('{}');
    Object.defineProperty(moved, 'redirected', { value: true });
    answer(moved);
    await expect(remoteFetch('zv.t.op', '/r', {}, { auth: true })).rejects.toThrow('redirect refused');
    await vi.waitFor(() => expect(logPosts()).toHaveLength(1));
    // Without the token the same answer is used.
    answer(moved);
    await expect(remoteFetch('zv.t.op', '/r', {}, { auth: false })).resolves.toMatchObject({ failure: null });
  });

  it('goes out without the header when no one is signed in', async () => {
    useAppStore.getState().clearUser();
    answer(new Response('{}'));
    await remoteFetch('zv.t.op', '/r', {}, { auth: true });
    expect(calls()[0]![1]?.headers).toEqual({ 'Content-Type': 'application/json' });
  });

  it('gives an empty answer as empty data and text, without failure', async () => {
    answer(new Response(null, { status: 204 }));
    expect(await remoteFetch('zv.t.op', '/r')).toMatchObject({ data: '', text: '', failure: null });
    expect(logPosts()).toHaveLength(0);
  });

  it('returns a failed answer with its verdict, reports it once, and does not throw', async () => {
    answer(new Response('{"error":"Server exploded","access_token":"abc"}', { status: 500 }));
    const result = await remoteFetch('zv.t.op', '/r?x=1', { method: 'get' }, { auth: true });
    expect(result.failure).toEqual({
      failed: true,
      message: 'Server exploded',
      body: { error: 'Server exploded', access_token: 'abc' },
    });
    await vi.waitFor(() => expect(logPosts()).toHaveLength(1));
    const posted = JSON.parse(String(logPosts()[0]![1]?.body));
    expect(posted.errorType).toBe('zv.t.op');
    expect(posted.error).toMatch(/^\[zv\] zv\.t\.op: Server exploded \| GET \/r\?x=1 \| status=500 \|/);
    expect(posted.error).toContain('"access_token":"[REDACTED]"');
    expect(logPosts()[0]![1]?.headers).toEqual({ 'Content-Type': 'application/json' });
    const record = JSON.parse(vi.mocked(console.error).mock.calls[0]![0] as string);
    expect(record.durationMs).toBeGreaterThanOrEqual(0);
  });

  it('with logFailure false, a failed answer is not reported but still returned', async () => {
    answer(new Response('', { status: 500 }));
    const result = await remoteFetch('zv.t.op', '/r', {}, { logFailure: false });
    expect(result.failure).toMatchObject({ message: 'HTTP 500', body: '' });
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(logPosts()).toHaveLength(0);
  });

  it('reports a request that gets no answer even with logFailure false, and throws the error on', async () => {
    const error = new TypeError('Failed to fetch');
    answer(error);
    await expect(remoteFetch('zv.t.op', '/r', {}, { logFailure: false })).rejects.toBe(error);
    await vi.waitFor(() => expect(logPosts()).toHaveLength(1));
    expect(JSON.parse(String(logPosts()[0]![1]?.body)).error).toContain('Failed to fetch');
  });

  it('takes the answers a call accepts as no failure, and only 2xx ones', async () => {
    const nothing = (_status: number, data: unknown) => JSON.stringify(data) === '{"success":false}';
    answer(new Response('{"success":false}'));
    expect((await remoteFetch('zv.t.op', '/r', {}, { acceptAnswer: nothing })).failure).toBeNull();
    answer(new Response('{"success":false}', { status: 404 }));
    expect((await remoteFetch('zv.t.op', '/r', {}, { acceptAnswer: nothing })).failure?.message).toBe('{"success":false}');
    await vi.waitFor(() => expect(logPosts()).toHaveLength(1));
  });

  it('treats a 2xx answer that says it failed as a failure', async () => {
    answer(new Response('{"success":false,"error":"Token expired"}'));
    const result = await remoteFetch('zv.t.op', '/r');
    expect(result.failure?.message).toBe('Token expired');
    expect(result.res.status).toBe(200);
  });
});

describe('a 401 to a call with the session token', () => {
  let ended: Mock<() => void>;
  let removeHandler: () => void;
  beforeEach(() => {
    ended = vi.fn<() => void>();
    removeHandler = onSessionExpired(ended);
    useSignInNotice.getState().clear();
  });
  afterEach(() => removeHandler());

  const unauthorised = () => new Response(JSON.stringify({ error: 'Authentication required' }), { status: 401 });

  it.each<[string, string, RemoteClientOptions, RequestInit, () => Response, boolean]>([
    ['ends the session', 'tok-a', { auth: true }, {}, unauthorised, true],
    ['not without the token (a wrong password at sign-in)', 'tok-b', { auth: false }, {}, unauthorised, false],
    [
      'not when the caller sent a header of its own',
      'tok-c',
      { auth: true },
      { headers: { Authorization: 'other-token' } },
      unauthorised,
      false,
    ],
    ['not for a 403', 'tok-d', { auth: true }, {}, () => new Response('{}', { status: 403 }), false],
  ])('%s', async (_, token, client, init, res, ends) => {
    useAppStore.getState().setUser({ email: 'a@b.c', token });
    fetchMock.mockImplementation(async () => res());
    await remoteFetch('op', '/api/v1/x', init, client);
    expect(ended).toHaveBeenCalledTimes(ends ? 1 : 0);
    expect(useSignInNotice.getState().text).toBe(ends ? sessionExpiredText : '');
  });

  it('ends it once for the calls in flight, and not for an answer to an earlier session', async () => {
    useAppStore.getState().setUser({ email: 'a@b.c', token: 'tok-e' });
    let release: () => void = () => undefined;
    const held = new Promise<void>((resolve) => (release = resolve));
    fetchMock.mockImplementation(async () => {
      await held;
      return unauthorised();
    });
    const inFlight = [1, 2, 3].map(() => remoteFetch('op', '/api/v1/x', {}, { auth: true }));
    release();
    await Promise.all(inFlight);
    expect(ended).toHaveBeenCalledTimes(1);

    // The old session's late answer arrives after a new sign-in: the new session stays.
    let releaseLate: () => void = () => undefined;
    const late = new Promise<void>((resolve) => (releaseLate = resolve));
    fetchMock.mockImplementation(async () => {
      await late;
      return unauthorised();
    });
    useAppStore.getState().setUser({ email: 'a@b.c', token: 'tok-f' });
    const old = remoteFetch('op', '/api/v1/x', { headers: { Authorization: 'tok-e' } }, { auth: true });
    releaseLate();
    await old;
    expect(ended).toHaveBeenCalledTimes(1);
  });
});
