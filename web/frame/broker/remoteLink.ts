// What the broker OAuth client needs of the remote-service client: a request with the user's session,
// and the session token itself. Kept in one place so the OAuth client has a single seam.

import { remoteServerBaseUrl } from '../appConstants';
import { classifyResponse, readResponseBody, type RequestResult } from '../engine/failureLink';

export interface RemoteClientOptions {
  auth?: boolean;
  logFailure?: boolean;
}

export interface RemoteAccess {
  remoteFetch(operation: string, route: string, init?: RequestInit, options?: RemoteClientOptions): Promise<RequestResult>;
  /** The signed-in user's session token; undefined when signed out. */
  sessionToken(): string | undefined;
  remoteServerBaseUrl: string;
}

let currentSessionToken: string | undefined;

/** Sets the session token the OAuth client uses (the sign-in keeps it in memory only). */
export function setBrokerSessionToken(token: string | undefined): void {
  currentSessionToken = token;
}

async function remoteFetch(
  _operation: string,
  route: string,
  init: RequestInit = {},
  { auth = false }: RemoteClientOptions = {},
): Promise<RequestResult> {
  const url = route.startsWith('http') ? route : remoteServerBaseUrl + route;
  const headers: Record<string, string> = { 'Content-Type': 'application/json' };
  // The session token goes only to the remote service's own origin.
  if (auth && currentSessionToken && new URL(url).origin === new URL(remoteServerBaseUrl).origin) {
    headers.Authorization = currentSessionToken;
  }
  const res = await fetch(url, { ...init, headers });
  const { data: parsed, text } = await readResponseBody(res);
  const data = parsed ?? text;
  const verdict = classifyResponse(res.ok, res.status, data, text);
  return { res, data, text, failure: verdict.failed ? verdict : null };
}

export const remoteAccess: RemoteAccess = {
  remoteFetch,
  sessionToken: () => currentSessionToken || undefined,
  remoteServerBaseUrl,
};
