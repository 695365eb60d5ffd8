// The shell's HTTP service for the browser-test shell host: requests from the page are sent from Node, as
// the real shell sends them natively (no CORS), to the addresses its scope admits (http on 127.0.0.1 or
// localhost). Failures answer with the cause in the text, as the shell keeps "Connection refused".

import type { Answer } from './shellHost';

interface Pending {
  controller: AbortController;
  response: Promise<Response>;
  reader?: ReadableStreamDefaultReader<Uint8Array>;
}

function admitted(url: string): boolean {
  try {
    const parsed = new URL(url);
    return parsed.protocol === 'http:' && (parsed.hostname === '127.0.0.1' || parsed.hostname === 'localhost');
  } catch {
    return false;
  }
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

export function shellHttpService(): Record<string, Answer> {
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
      if (!admitted(url)) throw `url not allowed on the configured scope: ${url}`;
      const controller = new AbortController();
      const response = fetch(url, {
        method: typeof args.method === 'string' ? args.method : 'GET',
        headers: (args.headers as [string, string][] | undefined) ?? [],
        body: typeof args.body === 'string' ? Buffer.from(args.body, 'base64') : undefined,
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
      const chunk = pending.reader ? await pending.reader.read() : { done: true as const, value: undefined };
      if (chunk.done) {
        requests.delete(Number(rid));
        return { data: '', done: true };
      }
      return { data: Buffer.from(chunk.value).toString('base64'), done: false };
    },
    'plugin:http|fetch_cancel': drop,
    'plugin:http|fetch_cancel_body': drop,
  };
}
