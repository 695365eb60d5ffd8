// The HTTP client for the remote service: joins the base address and the route, sends JSON, adds the
// signed-in user's session token when the call needs the user, and reports every failure.

import { remoteServerBaseUrl } from '../appConstants';
import { reportFailure, reportTransportFailure } from '../failures/failureReports';
import { classifyResponse, readResponseBody, urlPathAndQuery, type RequestResult } from '../failures/responses';
import { sessionTokenRefused } from '../session/sessionExpiry';
import { useAppStore } from '../store/appStore';

export const miscApiPrefix = '/api/v1/misc';

export interface RemoteClientOptions {
  /** Send the session token (default false). */
  auth?: boolean;
  /** Report a failed answer (default true). A request that gets no answer is always reported. */
  logFailure?: boolean;
  /**
   * Tells answers that this call does not count as failures although the general rule would (a "nothing
   * here" answer of a route that is asked over and over): such an answer is neither reported nor failed.
   */
  acceptAnswer?: (status: number, data: unknown) => boolean;
}

export type HeaderSet = Record<string, string>;

/** The session header of the signed-in user, or no header when there is no user or no token. */
export function sessionAuthHeader(auth: boolean): HeaderSet {
  if (!auth) return {};
  const token = useAppStore.getState().user?.token;
  return typeof token === 'string' && token !== '' ? { Authorization: token } : {};
}

function originOf(url: string): string | undefined {
  try {
    return new URL(url).origin;
  } catch {
    return undefined;
  }
}

/** True when the address belongs to the remote service itself (the only place the token may go). */
export function isRemoteServiceUrl(url: string, baseUrl: string = remoteServerBaseUrl): boolean {
  const origin = originOf(url);
  return origin !== undefined && origin !== 'null' && origin === originOf(baseUrl);
}

/**
 * The request headers, later ones winning over earlier ones with the same name (names compare
 * without regard to letter case): Content-Type, then the session header, then the caller's.
 */
export function remoteRequestHeaders(auth: HeaderSet, given: HeadersInit | undefined): HeaderSet {
  const out = new Map<string, [string, string]>();
  const put = (name: string, value: string) => out.set(name.toLowerCase(), [name, value]);
  put('Content-Type', 'application/json');
  for (const [name, value] of Object.entries(auth)) put(name, value);
  if (given) {
    const pairs: [string, string][] =
      given instanceof Headers
        ? [...given.entries()]
        : Array.isArray(given)
          ? given.map(([name, value]) => [String(name), String(value)])
          : Object.entries(given).map(([name, value]) => [name, String(value)]);
    for (const [name, value] of pairs) put(name, value);
  }
  return Object.fromEntries(out.values());
}

export async function remoteFetch<T = unknown>(
  operation: string,
  route: string,
  init: RequestInit = {},
  client: RemoteClientOptions = {},
): Promise<RequestResult<T>> {
  const started = Date.now();
  const url = route.startsWith('http') ? route : remoteServerBaseUrl + route;
  const method = (init.method ?? 'GET').toUpperCase();
  const path = urlPathAndQuery(url);
  const auth = client.auth === true && isRemoteServiceUrl(url) ? sessionAuthHeader(true) : {};
  const headers = remoteRequestHeaders(auth, init.headers);

  // A call that carries the session token follows no redirect: the token must not depend on the web
  // engine dropping it on the way to another origin. Such a call fails as a request without an answer.
  const carriesToken = Object.keys(headers).some((name) => name.toLowerCase() === 'authorization');
  const request: RequestInit = carriesToken ? { ...init, headers, redirect: 'error' } : { ...init, headers };

  let res: Response;
  try {
    res = await fetch(url, request);
    // A fetch that followed one anyway (a stand-in that ignores the mode) gives no answer to use.
    if (carriesToken && res.redirected) throw new TypeError(`redirect refused for a call with the session token: ${path}`);
  } catch (err) {
    reportTransportFailure('zv', operation, url, init, err);
    throw err;
  }

  let body: { data: unknown; text: string };
  try {
    body = await readResponseBody(res);
  } catch (err) {
    // The answer broke off while it was read: no usable answer came.
    reportTransportFailure('zv', operation, url, init, err);
    throw err;
  }
  // The service no longer knows the session this call carried: the session ends (once) and the user signs in again.
  if (res.status === 401 && carriesToken) {
    const sent = Object.entries(headers).find(([name]) => name.toLowerCase() === 'authorization')?.[1] ?? '';
    sessionTokenRefused(sent, useAppStore.getState().user?.token);
  }
  const { data: parsed, text } = body;
  const data = parsed ?? text;
  const verdict =
    res.ok && client.acceptAnswer?.(res.status, data) === true
      ? { failed: false, message: '', body: data }
      : classifyResponse(res.ok, res.status, data, text);
  if (verdict.failed && client.logFailure !== false) {
    reportFailure({
      backend: 'zv',
      surface: 'http',
      operation,
      method,
      path,
      status: res.status,
      failureMessage: verdict.message,
      responseBody: verdict.body,
      durationMs: Date.now() - started,
    });
  }
  return { res, data: data as T, text, failure: verdict.failed ? verdict : null };
}
