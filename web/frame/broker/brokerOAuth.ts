// The client of the broker OAuth exchange that runs on the remote service: start the sign-in, check the
// authorize address before it is opened, pick up the account that the sign-in connected, acknowledge
// it, and fetch short-lived broker tokens for a connection by its link id.

import { brokerSettings, type BrokerSettings } from './brokerSettings';
import type { RemoteClientOptions } from '../remote/remoteFetch';
import type { RequestResult } from '../failures/responses';
import { isObjectLike } from '../jsonShape';
import { holdLatestSecret } from '../failures/redaction';

/** What the OAuth client needs of the remote-service client and the signed-in session. */
export interface RemoteAccess {
  remoteFetch(operation: string, route: string, init?: RequestInit, options?: RemoteClientOptions): Promise<RequestResult>;
  /** The signed-in user's session token; undefined when signed out. */
  sessionToken(): string | undefined;
  remoteServerBaseUrl: string;
}

export const oauthRoutes = {
  start: '/api/v1/alpaca/oauth/start',
  pendingAccount: '/api/v1/alpaca/oauth/pending-account',
  pendingAck: '/api/v1/alpaca/oauth/pending-account/ack',
  brokerToken: '/api/v1/alpaca/oauth/broker-token',
} as const;

/** The remote service's route that the broker calls back. */
export const oauthCallbackPath = '/api/v1/alpaca/oauth/callback';

/** The remote service run locally for development, named in the redirect hint. */
const exampleDevelopmentOrigin = 'http://localhost:8080';

export interface StartOAuthRequest {
  returnUrl: string;
  connectionLabel: string;
  env?: string | null;
  scope?: string | null;
}

export interface ParsedAuthorizeUrl {
  host: string;
  clientId: string;
  clientIdPrefix: string;
  redirectUriDecoded: string;
}

/** The pending account as the service sends it; read by the account area. */
export interface PendingOAuthAccount {
  success?: boolean;
  error?: string;
  account?: unknown;
  connection_label?: string;
  connectionLabel?: string;
  api_key?: string;
  apiKey?: string;
  secret?: string;
  apiSecret?: string;
  link_id?: string;
  linkId?: string;
  [field: string]: unknown;
}

export type BrokerTokenAnswer =
  { success: true; oauth_token: string; paper: boolean | undefined } | { success: false; error: string };

function nonEmptyText(value: unknown): value is string {
  return typeof value === 'string' && value !== '';
}

/**
 * A 2xx answer with `success` false and no error text: nothing is pending, as a 204 says. It is no failure
 * (the notice poll asks every 2 s; each ask would otherwise be reported).
 */
function nothingPending(data: unknown): boolean {
  return isObjectLike(data) && data.success === false && !(typeof data.error === 'string' && data.error.trim() !== '');
}

function countOf(text: string, part: string): number {
  return text.split(part).length - 1;
}

export function parseAuthorizeUrl(address: unknown): ParsedAuthorizeUrl | undefined {
  if (!nonEmptyText(address)) return undefined;
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return undefined;
  }
  const clientId = (url.searchParams.get('client_id') ?? '').trim();
  const redirect = url.searchParams.get('redirect_uri') ?? '';
  let redirectUriDecoded = redirect;
  try {
    redirectUriDecoded = decodeURIComponent(redirect);
  } catch {
    // Keep the value as the query gave it.
  }
  return { host: url.hostname, clientId, clientIdPrefix: clientId.slice(0, 8), redirectUriDecoded };
}

/**
 * True for an approval page that the remote service serves itself over plain http on this machine (a local
 * run's stand-in): the same origin as the service, on the loopback interface. Nothing on that path leaves the
 * machine, and the service is the one that names the authorize address in any case.
 */
function onOwnLoopbackService(url: URL, serviceBaseUrl: string): boolean {
  if (url.protocol !== 'http:' || !['127.0.0.1', 'localhost', '[::1]'].includes(url.hostname.toLowerCase())) return false;
  try {
    return new URL(serviceBaseUrl).origin === url.origin;
  } catch {
    return false;
  }
}

/** True for an https address whose host is the broker's domain or one of its subdomains. */
function onBrokerDomain(address: string, domain: string): boolean {
  const url = new URL(address);
  const host = url.hostname.toLowerCase();
  return host === domain || host.endsWith(`.${domain}`);
}

export type BrokerOAuthClient = ReturnType<typeof createBrokerOAuthClient>;

export function createBrokerOAuthClient(remote: RemoteAccess, settings: BrokerSettings = brokerSettings) {
  const domain = settings.oauthDomain;

  function sessionJsonHeaders(): Record<string, string> {
    const token = remote.sessionToken();
    return token ? { 'Content-Type': 'application/json', Authorization: token } : {};
  }

  const signedIn = () => 'Authorization' in sessionJsonHeaders();

  async function startAlpacaOAuth({ returnUrl, connectionLabel, env, scope }: StartOAuthRequest) {
    if (!signedIn()) throw new Error('Sign in is required to connect Alpaca with OAuth.');
    const body: Record<string, unknown> = { return_url: returnUrl, connection_label: connectionLabel };
    if (nonEmptyText(env)) body.env = env;
    if (nonEmptyText(scope)) body.scope = scope;
    const result = await remote.remoteFetch(
      'zv.alpacaOAuth.start',
      oauthRoutes.start,
      { method: 'POST', body: JSON.stringify(body) },
      { auth: true },
    );
    if (!result.res.ok || result.failure) throw new Error(result.failure?.message ?? `HTTP ${result.res.status}`);
    const data = isObjectLike(result.data) ? result.data : {};
    const authorizeUrl = [data.authorizeUrl, data.authorize_url, data.url].find(nonEmptyText);
    if (!authorizeUrl) {
      throw new Error(
        `ZV server response missing authorizeUrl. Expected JSON: { authorizeUrl: "https://app.${domain}/oauth/authorize?..." }`,
      );
    }
    return { authorizeUrl };
  }

  /** The reason an authorize address must not be opened, or undefined when it passes. */
  function checkAuthorizeUrl(address: unknown): string | undefined {
    if (!nonEmptyText(address)) return 'ZV server did not return an authorize URL.';
    const parsed = parseAuthorizeUrl(address);
    if (!parsed) return 'Authorize URL from ZV server is not a valid URL.';
    if (!onOwnLoopbackService(new URL(address), remote.remoteServerBaseUrl)) {
      if (new URL(address).protocol !== 'https:') return 'Authorize URL from ZV server must use https.';
      if (!onBrokerDomain(address, domain)) return `Authorize URL should be on an ${domain} host (check ZV server).`;
    }
    if (!parsed.clientId) return 'Authorize URL is missing client_id (fix OAuth Client ID on ZV server).';
    if (!parsed.redirectUriDecoded.trim()) return 'Authorize URL is missing redirect_uri.';
    if (countOf(parsed.redirectUriDecoded, oauthCallbackPath) > 1) {
      return (
        'redirect_uri contains the callback path more than once. Set ZV_PUBLIC_BASE_URL to the origin only (e.g. ' +
        `${exampleDevelopmentOrigin}), or set ALPACA_OAUTH_REDIRECT_URI to a single full callback URL.`
      );
    }
    return undefined;
  }

  function logOAuthStartDiagnostics(address: unknown): void {
    const parsed = parseAuthorizeUrl(address);
    if (!parsed) return;
    let zvServer = remote.remoteServerBaseUrl;
    try {
      zvServer = new URL(remote.remoteServerBaseUrl).origin;
    } catch {
      // Not an absolute address: name it as it is.
    }
    console.info('[Alpaca OAuth] start diagnostics:', {
      zvServer,
      authorizeHost: parsed.host,
      redirectUri: parsed.redirectUriDecoded,
      clientIdPrefix: parsed.clientIdPrefix || '(missing)',
    });
  }

  async function fetchPendingOAuthAccount(): Promise<PendingOAuthAccount> {
    if (!signedIn()) throw new Error('Sign in is required.');
    const result = await remote.remoteFetch(
      'zv.alpacaOAuth.pendingAccount',
      oauthRoutes.pendingAccount,
      { method: 'GET' },
      { auth: true, acceptAnswer: (_status, data) => nothingPending(data) },
    );
    if (result.res.status === 204 || nothingPending(result.data)) return { success: false };
    if (!result.res.ok || result.failure) {
      return { success: false, error: result.failure?.message ?? `HTTP ${result.res.status}` };
    }
    return isObjectLike(result.data) ? (result.data as PendingOAuthAccount) : {};
  }

  async function ackPendingOAuthAccount(): Promise<void> {
    if (!signedIn()) return;
    try {
      await remote.remoteFetch(
        'zv.alpacaOAuth.pendingAck',
        oauthRoutes.pendingAck,
        { method: 'POST', body: '{}' },
        { auth: true, logFailure: false },
      );
    } catch {
      // The acknowledgement is best effort; the account is already added.
    }
  }

  async function fetchBrokerToken(linkId: unknown): Promise<BrokerTokenAnswer> {
    if (!signedIn()) return { success: false, error: 'Sign in is required.' };
    if (!nonEmptyText(linkId) || !linkId.trim()) return { success: false, error: 'Missing OAuth link id.' };
    const query = new URLSearchParams({ link_id: linkId.trim() }).toString();
    const result = await remote.remoteFetch(
      'zv.alpacaOAuth.brokerToken',
      `${oauthRoutes.brokerToken}?${query}`,
      { method: 'GET' },
      { auth: true },
    );
    if (!result.res.ok || result.failure) {
      return { success: false, error: result.failure?.message ?? `HTTP ${result.res.status}` };
    }
    const data = isObjectLike(result.data) ? result.data : {};
    const token = nonEmptyText(data.oauth_token)
      ? data.oauth_token
      : nonEmptyText(data.access_token)
        ? data.access_token
        : '';
    if (!token.trim()) {
      return {
        success: false,
        error:
          'ZV broker-token response missing oauth_token (or access_token). Implement GET /api/v1/alpaca/oauth/broker-token.',
      };
    }
    // The newest token of each link stays held: the calls that use it report errors after this one.
    holdLatestSecret(`broker-token:${linkId.trim()}`, token.trim());
    return { success: true, oauth_token: token.trim(), paper: typeof data.paper === 'boolean' ? data.paper : undefined };
  }

  return {
    startAlpacaOAuth,
    checkAuthorizeUrl,
    logOAuthStartDiagnostics,
    fetchPendingOAuthAccount,
    ackPendingOAuthAccount,
    fetchBrokerToken,
    sessionJsonHeaders,
  };
}
