// The shell's HTTP service over the caller's own fetch, with the shell's scope and texts: http on 127.0.0.1 or
// localhost, and https to one named host. Unit tests install it on the in-memory double; the browser tests'
// shell host answers the page's requests with it from Node, as the real shell sends them natively (no CORS).

import type { CommandAnswer } from '../browserShell';
import { base64ToBytes, bytesToBase64 } from '../bytes';

export interface HttpDoubleOptions {
  /** The one host admitted over https (none: https is refused). */
  httpsHost?: string;
}

interface Pending {
  controller: AbortController;
  response: Promise<Response>;
  reader?: ReadableStreamDefaultReader<Uint8Array>;
}

function admitted(text: string, httpsHost: string | undefined): boolean {
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return false;
  }
  if (url.username !== '' || url.password !== '') return false;
  if (url.protocol === 'http:') return url.hostname === '127.0.0.1' || url.hostname === 'localhost';
  return httpsHost !== undefined && url.protocol === 'https:' && url.hostname === httpsHost && url.port === '';
}

/** The error and its causes in one text, e.g. "fetch failed: connect ECONNREFUSED 127.0.0.1:1 (Connection refused)". */
function failureText(error: unknown): string {
  const parts: string[] = [];
  for (let current = error, depth = 0; current !== undefined && current !== null && depth < 5; depth += 1) {
    if (!(current instanceof Error)) {
      parts.push(String(current));
      break;
    }
    parts.push(current.message);
    if ((current as { code?: unknown }).code === 'ECONNREFUSED') parts.push('Connection refused');
    current = current.cause;
  }
  return parts.join(': ');
}

/** The answers of the "plugin:http|…" commands, by command key. */
export function httpServiceDouble(options: HttpDoubleOptions = {}): Record<string, CommandAnswer> {
  const requests = new Map<number, Pending>();
  let nextRid = 1;
  const find = (rid: unknown): Pending => {
    const pending = requests.get(Number(rid));
    if (pending === undefined) throw `request ${String(rid)} not found`;
    return pending;
  };
  const drop = ({ rid }: Record<string, unknown>) => {
    requests.get(Number(rid))?.controller.abort();
    requests.delete(Number(rid));
    return null;
  };

  return {
    'plugin:http|fetch': (args) => {
      const url = String(args.url);
      if (!admitted(url, options.httpsHost)) throw `url not allowed on the configured scope: ${url}`;
      const controller = new AbortController();
      const response = fetch(url, {
        method: typeof args.method === 'string' ? args.method : 'GET',
        headers: (args.headers as [string, string][] | undefined) ?? [],
        body: typeof args.body === 'string' ? base64ToBytes(args.body) : undefined,
        redirect: (args.redirect as RequestRedirect | undefined) ?? 'follow',
        signal: controller.signal,
      });
      response.catch(() => undefined);
      const rid = nextRid++;
      requests.set(rid, { controller, response });
      return rid;
    },
    'plugin:http|fetch_send': async ({ rid }) => {
      const pending = find(rid);
      let response: Response;
      try {
        response = await pending.response;
      } catch (error) {
        requests.delete(Number(rid));
        throw pending.controller.signal.aborted ? 'request cancelled' : failureText(error);
      }
      pending.reader = response.body?.getReader();
      const headers: [string, string][] = [];
      response.headers.forEach((value, name) => headers.push([name, value]));
      return { status: response.status, statusText: response.statusText, url: response.url, headers, rid: Number(rid) };
    },
    'plugin:http|fetch_read_body': async ({ rid }) => {
      const pending = find(rid);
      const chunk = pending.reader === undefined ? { done: true as const, value: undefined } : await pending.reader.read();
      if (chunk.done) {
        requests.delete(Number(rid));
        return { data: '', done: true };
      }
      return { data: bytesToBase64(chunk.value), done: false };
    },
    'plugin:http|fetch_cancel': drop,
    'plugin:http|fetch_cancel_body': drop,
  };
}
