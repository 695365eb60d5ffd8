import { afterEach, describe, expect, it, vi } from 'vitest';
import { classifyResponse, type RequestResult } from '../failures/responses';
import { holdLatestSecret, scrubText } from '../failures/redaction';
import { createBrokerOAuthClient, parseAuthorizeUrl } from './brokerOAuth';
import type { RemoteClientOptions } from '../remote/remoteFetch';
import type { RemoteAccess } from './brokerOAuth';

const settings = { paperKeyPrefix: 'PK', liveKeyPrefix: 'AK', oauthDomain: 'alpaca.markets' };
const callback = 'https://api.orvantelix.com/api/v1/alpaca/oauth/callback';

interface Call {
  operation: string;
  route: string;
  init: RequestInit | undefined;
  options: RemoteClientOptions | undefined;
}

function answer(status: number, body?: unknown): RequestResult {
  const text = body === undefined ? '' : typeof body === 'string' ? body : JSON.stringify(body);
  const res = new Response(status === 204 ? null : text, { status });
  let data: unknown = text;
  try {
    data = text ? (JSON.parse(text) as unknown) : '';
  } catch {
    // Plain text stays text.
  }
  const verdict = classifyResponse(res.ok, status, data, text);
  return { res, data, text, failure: verdict.failed ? verdict : null };
}

function client(reply: RequestResult | Error | (() => RequestResult), token: string | null = 'session-1') {
  const calls: Call[] = [];
  const remote: RemoteAccess = {
    remoteFetch: async (operation, route, init, options) => {
      calls.push({ operation, route, init, options });
      if (reply instanceof Error) throw reply;
      return typeof reply === 'function' ? reply() : reply;
    },
    sessionToken: () => token ?? undefined,
    remoteServerBaseUrl: 'https://api.orvantelix.com/base',
  };
  return { calls, oauth: createBrokerOAuthClient(remote, settings) };
}

function authorize(host: string, query: Record<string, string>, scheme = 'https'): string {
  return `${scheme}://${host}/oauth/authorize?${new URLSearchParams(query).toString()}`;
}

const good = { response_type: 'code', client_id: 'client-123456789', redirect_uri: callback };

afterEach(() => {
  vi.restoreAllMocks();
});

describe('checkAuthorizeUrl', () => {
  const hostText = 'Authorize URL should be on an alpaca.markets host (check ZV server).';
  it.each([
    { name: 'the broker domain itself', address: authorize('alpaca.markets', good), text: undefined },
    { name: 'a subdomain', address: authorize('app.alpaca.markets', good), text: undefined },
    { name: 'a subdomain in capitals', address: authorize('APP.Alpaca.Markets', good), text: undefined },
    { name: 'no text', address: '', text: 'ZV server did not return an authorize URL.' },
    { name: 'not a text', address: 42, text: 'ZV server did not return an authorize URL.' },
    { name: 'no absolute address', address: '/oauth/authorize', text: 'Authorize URL from ZV server is not a valid URL.' },
    {
      name: 'plain http',
      address: authorize('app.alpaca.markets', good, 'http'),
      text: 'Authorize URL from ZV server must use https.',
    },
    { name: 'a look-alike suffix', address: authorize('app.alpaca.markets.evil.example', good), text: hostText },
    { name: 'a look-alike prefix', address: authorize('evilalpaca.markets', good), text: hostText },
    {
      name: 'the domain as user name',
      address: `https://alpaca.markets@evil.example/oauth/authorize?client_id=x`,
      text: hostText,
    },
    {
      name: 'no client_id, no redirect_uri',
      address: authorize('app.alpaca.markets', { response_type: 'code' }),
      text: 'Authorize URL is missing client_id (fix OAuth Client ID on ZV server).',
    },
    {
      name: 'a blank client_id',
      address: authorize('app.alpaca.markets', { ...good, client_id: '  ' }),
      text: 'Authorize URL is missing client_id (fix OAuth Client ID on ZV server).',
    },
    {
      name: 'a blank redirect_uri',
      address: authorize('app.alpaca.markets', { ...good, redirect_uri: ' ' }),
      text: 'Authorize URL is missing redirect_uri.',
    },
    {
      name: 'the callback path twice, encoded twice',
      address: authorize('app.alpaca.markets', {
        ...good,
        redirect_uri: encodeURIComponent(`${callback}/api/v1/alpaca/oauth/callback`),
      }),
      text:
        'redirect_uri contains the callback path more than once. Set ZV_PUBLIC_BASE_URL to the origin only ' +
        '(e.g. http://localhost:8080), or set ALPACA_OAUTH_REDIRECT_URI to a single full callback URL.',
    },
  ])('$name', ({ address, text }) => {
    expect(client(answer(200, {})).oauth.checkAuthorizeUrl(address)).toBe(text);
  });
});

// A local run's approval page is served over plain http by the remote-service stand-in itself; plain http
// anywhere else, even on this machine, is still refused.
describe('checkAuthorizeUrl with the approval page of a local service', () => {
  const withService = (remoteServerBaseUrl: string) =>
    createBrokerOAuthClient(
      { remoteFetch: async () => answer(200, {}), sessionToken: () => 'session-1', remoteServerBaseUrl },
      settings,
    );
  const https = 'Authorize URL from ZV server must use https.';
  const page = (origin: string, query: Record<string, string> = good) =>
    `${origin}/oauth/authorize?${new URLSearchParams(query).toString()}`;
  it.each([
    {
      name: 'the own origin of the service',
      service: 'http://127.0.0.1:8790',
      address: page('http://127.0.0.1:8790'),
      text: undefined,
    },
    {
      name: 'localhost, as the service is named',
      service: 'http://localhost:8790/',
      address: page('http://localhost:8790'),
      text: undefined,
    },
    {
      name: 'another port of this machine',
      service: 'http://127.0.0.1:8790',
      address: page('http://127.0.0.1:8791'),
      text: https,
    },
    {
      name: 'another name of this machine',
      service: 'http://127.0.0.1:8790',
      address: page('http://localhost:8790'),
      text: https,
    },
    {
      name: 'a remote service that is not local',
      service: 'https://api.orvantelix.com',
      address: page('http://127.0.0.1:8790'),
      text: https,
    },
    {
      name: 'a service on another host over http',
      service: 'http://10.0.0.5:8790',
      address: page('http://10.0.0.5:8790'),
      text: https,
    },
    {
      name: 'the own page still needs client_id',
      service: 'http://127.0.0.1:8790',
      address: page('http://127.0.0.1:8790', { redirect_uri: callback }),
      text: 'Authorize URL is missing client_id (fix OAuth Client ID on ZV server).',
    },
  ])('$name', ({ service, address, text }) => {
    expect(withService(service).checkAuthorizeUrl(address)).toBe(text);
  });
});

describe('parseAuthorizeUrl and the start diagnostics', () => {
  it('decodes redirect_uri once more and keeps it when that fails', () => {
    const twice = authorize('app.alpaca.markets', { ...good, redirect_uri: encodeURIComponent(callback) });
    expect(parseAuthorizeUrl(twice)).toEqual({
      host: 'app.alpaca.markets',
      clientId: 'client-123456789',
      clientIdPrefix: 'client-1',
      redirectUriDecoded: callback,
    });
    const broken = authorize('app.alpaca.markets', { ...good, redirect_uri: 'https://x/%E0%A4%A' });
    expect(parseAuthorizeUrl(broken)?.redirectUriDecoded).toBe('https://x/%E0%A4%A');
    expect(parseAuthorizeUrl('not a url')).toBeUndefined();
  });

  it('logs one line with the missing client id named', () => {
    const info = vi.spyOn(console, 'info').mockImplementation(() => {});
    const { oauth } = client(answer(200, {}));
    oauth.logOAuthStartDiagnostics(authorize('app.alpaca.markets', { redirect_uri: callback }));
    oauth.logOAuthStartDiagnostics('nope');
    expect(info).toHaveBeenCalledTimes(1);
    expect(info).toHaveBeenCalledWith('[Alpaca OAuth] start diagnostics:', {
      zvServer: 'https://api.orvantelix.com',
      authorizeHost: 'app.alpaca.markets',
      redirectUri: callback,
      clientIdPrefix: '(missing)',
    });
  });
});

describe('startAlpacaOAuth', () => {
  const request = { returnUrl: 'orvantelix://app/account', connectionLabel: 'Main', env: 'paper', scope: '' };

  it.each([
    {
      name: 'authorizeUrl',
      body: { authorizeUrl: 'https://a.alpaca.markets/1', authorize_url: 'x', url: 'y' },
      address: 'https://a.alpaca.markets/1',
    },
    {
      name: 'authorize_url',
      body: { authorizeUrl: '', authorize_url: 'https://a.alpaca.markets/2' },
      address: 'https://a.alpaca.markets/2',
    },
    { name: 'url alone', body: { url: 'https://a.alpaca.markets/3' }, address: 'https://a.alpaca.markets/3' },
  ])('takes $name', async ({ body, address }) => {
    const { oauth, calls } = client(answer(200, body));
    await expect(oauth.startAlpacaOAuth(request)).resolves.toEqual({ authorizeUrl: address });
    expect(calls).toEqual([
      {
        operation: 'zv.alpacaOAuth.start',
        route: '/api/v1/alpaca/oauth/start',
        init: {
          method: 'POST',
          body: JSON.stringify({ return_url: request.returnUrl, connection_label: 'Main', env: 'paper' }),
        },
        options: { auth: true },
      },
    ]);
  });

  it.each([
    {
      name: 'no address',
      reply: answer(200, { success: true }),
      text: /^ZV server response missing authorizeUrl\. Expected JSON: \{ authorizeUrl: "https:\/\/app\.alpaca\.markets\/oauth\/authorize\?\.\.\." \}$/,
    },
    {
      name: 'a 500 with detail',
      reply: answer(500, { detail: 'OAuth is not configured' }),
      text: /^OAuth is not configured$/,
    },
    { name: 'an answer that is no object', reply: answer(200, '"https://a.alpaca.markets"'), text: /missing authorizeUrl/ },
  ])('fails with $name', async ({ reply, text }) => {
    await expect(client(reply).oauth.startAlpacaOAuth(request)).rejects.toThrow(text);
  });

  it('needs a signed-in user and sends nothing without one', async () => {
    const { oauth, calls } = client(answer(200, {}), null);
    await expect(oauth.startAlpacaOAuth(request)).rejects.toThrow('Sign in is required to connect Alpaca with OAuth.');
    await expect(oauth.fetchPendingOAuthAccount()).rejects.toThrow('Sign in is required.');
    await expect(oauth.fetchBrokerToken('link')).resolves.toEqual({ success: false, error: 'Sign in is required.' });
    await expect(oauth.ackPendingOAuthAccount()).resolves.toBeUndefined();
    expect(calls).toHaveLength(0);
    expect(oauth.sessionJsonHeaders()).toEqual({});
  });
});

describe('pending account and acknowledgement', () => {
  it.each([
    { name: '204 while nothing is pending', reply: answer(204), result: { success: false } },
    { name: 'a 200 without success and without error', reply: answer(200, { success: false }), result: { success: false } },
    {
      name: 'a 200 without success and with a blank error',
      reply: answer(200, { success: false, error: ' ' }),
      result: { success: false },
    },
    {
      name: 'a 401',
      reply: answer(401, { success: false, error: 'Authentication required' }),
      result: { success: false, error: 'Authentication required' },
    },
    {
      name: 'a 200 that failed',
      reply: answer(200, { success: false, error: 'link expired' }),
      result: { success: false, error: 'link expired' },
    },
    {
      name: 'an account',
      reply: answer(200, { success: true, account: { id: 'acc-1' }, connectionLabel: 'Main', linkId: 'link-1' }),
      result: { success: true, account: { id: 'acc-1' }, connectionLabel: 'Main', linkId: 'link-1' },
    },
    { name: 'a body that is no object', reply: answer(200, '[]'), result: [] },
    { name: 'a text body', reply: answer(200, 'ok'), result: {} },
  ])('$name', async ({ reply, result }) => {
    const { oauth, calls } = client(reply);
    await expect(oauth.fetchPendingOAuthAccount()).resolves.toEqual(result);
    expect(calls[0]).toMatchObject({
      operation: 'zv.alpacaOAuth.pendingAccount',
      route: '/api/v1/alpaca/oauth/pending-account',
      options: { auth: true },
    });
  });

  it('tells the remote client that a 2xx "nothing pending" answer is no failure, and nothing else', async () => {
    const { oauth, calls } = client(answer(204));
    await oauth.fetchPendingOAuthAccount();
    const accept = calls[0]!.options!.acceptAnswer!;
    expect(accept(200, { success: false })).toBe(true);
    expect(accept(200, { success: false, error: '' })).toBe(true);
    expect(accept(200, { success: false, error: 'link expired' })).toBe(false);
    expect(accept(200, { success: true, account: { id: 'a' } })).toBe(false);
    expect(accept(200, '')).toBe(false);
  });

  it('acknowledges without reports and swallows failures', async () => {
    const failing = client(new TypeError('Failed to fetch'));
    await expect(failing.oauth.ackPendingOAuthAccount()).resolves.toBeUndefined();
    expect(failing.calls).toEqual([
      {
        operation: 'zv.alpacaOAuth.pendingAck',
        route: '/api/v1/alpaca/oauth/pending-account/ack',
        init: { method: 'POST', body: '{}' },
        options: { auth: true, logFailure: false },
      },
    ]);
    await expect(client(answer(500, {})).oauth.ackPendingOAuthAccount()).resolves.toBeUndefined();
  });
});

describe('fetchBrokerToken', () => {
  const missing =
    'ZV broker-token response missing oauth_token (or access_token). Implement GET /api/v1/alpaca/oauth/broker-token.';
  it.each([
    {
      name: 'oauth_token and paper',
      reply: answer(200, { oauth_token: ' tok ', paper: false }),
      result: { success: true, oauth_token: 'tok', paper: false },
    },
    {
      name: 'access_token when oauth_token is empty',
      reply: answer(200, { oauth_token: '', access_token: 'acc' }),
      result: { success: true, oauth_token: 'acc', paper: undefined },
    },
    {
      name: 'a paper flag that is no boolean',
      reply: answer(200, { oauth_token: 'tok', paper: 'true' }),
      result: { success: true, oauth_token: 'tok', paper: undefined },
    },
    {
      name: 'a token of spaces',
      reply: answer(200, { oauth_token: '   ', access_token: 'acc' }),
      result: { success: false, error: missing },
    },
    { name: 'no token', reply: answer(200, { paper: true }), result: { success: false, error: missing } },
    {
      name: 'success false',
      reply: answer(200, { success: false, error: 'link revoked' }),
      result: { success: false, error: 'link revoked' },
    },
    { name: 'a 404', reply: answer(404, { message: 'unknown link' }), result: { success: false, error: 'unknown link' } },
    { name: 'a 502 without a body', reply: answer(502), result: { success: false, error: 'HTTP 502' } },
  ])('$name', async ({ reply, result }) => {
    const { oauth, calls } = client(reply);
    await expect(oauth.fetchBrokerToken(' link 1&2 ')).resolves.toEqual(result);
    expect(calls[0]).toMatchObject({
      operation: 'zv.alpacaOAuth.brokerToken',
      route: '/api/v1/alpaca/oauth/broker-token?link_id=link+1%262',
      options: { auth: true },
    });
  });

  it('holds the newest token of each link, so errors echoing it are scrubbed after the call', async () => {
    let next = 'brk-token-first';
    const { oauth } = client(() => answer(200, { oauth_token: next }));
    await oauth.fetchBrokerToken('link-a');
    expect(scrubText(`engine said brk-token-first`)).toBe('engine said [REDACTED]');
    next = 'brk-token-second';
    await oauth.fetchBrokerToken(' link-a ');
    expect(scrubText('brk-token-first brk-token-second')).toBe('brk-token-first [REDACTED]');
    holdLatestSecret('broker-token:link-a', '');
  });

  it('refuses a missing link id before sending', async () => {
    const { oauth, calls } = client(answer(200, { oauth_token: 'tok' }));
    for (const linkId of [undefined, '', '  ', 7]) {
      await expect(oauth.fetchBrokerToken(linkId)).resolves.toEqual({ success: false, error: 'Missing OAuth link id.' });
    }
    expect(calls).toHaveLength(0);
  });

  it('passes a transport failure on', async () => {
    await expect(client(new TypeError('Failed to fetch')).oauth.fetchBrokerToken('l')).rejects.toThrow('Failed to fetch');
  });

  it('gives the session headers of a signed-in user', () => {
    expect(client(answer(200, {})).oauth.sessionJsonHeaders()).toEqual({
      'Content-Type': 'application/json',
      Authorization: 'session-1',
    });
  });
});
