/// <reference types="node" />
// Starts the remote-service stand-in for a test on a free port of 127.0.0.1, waits until it accepts
// connections, and stops it again. Also a small client for its test-control routes.

import { controlClient, findInRepo, startProcess } from '../launch';

const readyLine = /ORV_REMOTE_READY port=(\d+)/;
export interface OverrideRule {
  path: string;
  method?: string;
  status?: number;
  json?: unknown;
  text?: string;
  headers?: Record<string, string>;
  /** How many requests get this answer (default 1; 0: until cleared). */
  times?: number;
  delay_ms?: number;
}

export interface RecordedLogPost {
  body: { error: string; errorType: string; logLevel: string };
  headers: Record<string, string>;
}

export interface RecordedRequest {
  method: string;
  path: string;
  query: string;
  authorization: boolean;
  origin: string | null;
}

export interface SessionAnswer {
  token: string;
  user: Record<string, unknown> & { token: string };
}

/** One message the stand-in "sent" to an address: an activation link or a password-reset code. */
export type OutboxEntry = { kind: 'activation'; link: string } | { kind: 'reset'; code: string };

export interface RemoteSubstitute {
  /** Base address, without a trailing "/". */
  url: string;
  port: number;
  reset(): Promise<void>;
  openSession(email?: string): Promise<SessionAnswer>;
  override(rules: OverrideRule | OverrideRule[]): Promise<void>;
  clearOverrides(): Promise<void>;
  logPosts(): Promise<RecordedLogPost[]>;
  requests(): Promise<RecordedRequest[]>;
  clearRequests(): Promise<void>;
  settings(values: {
    fundamentals_form?: 'gzip' | 'plain';
    macro_missing?: string[];
    macro_empty_newest?: string[];
  }): Promise<void>;
  /** The messages "sent" to each address (lower case), oldest first. */
  outbox(): Promise<Record<string, OutboxEntry[]>>;
  /** The messages "sent" to one address, oldest first. */
  mailTo(email: string): Promise<OutboxEntry[]>;
  /** The key under which update_profile answers the user name. */
  accountSettings(values: { profile_name_key?: 'username' | 'user_name' }): Promise<void>;
  stop(): Promise<void>;
}

export interface StartOptions {
  /** Extra environment for the server (ORV_REMOTE_ALLOWED_ORIGINS, ORV_REMOTE_CORS_ANY, ...). */
  env?: Record<string, string>;
  /** Debian's interpreter, which has python3-fastapi and python3-uvicorn. */
  python?: string;
  timeoutMs?: number;
  /** The port to listen on (default: a free one), e.g. that of a stand-in stopped before. */
  port?: number;
}

export async function startRemoteSubstitute(options: StartOptions = {}): Promise<RemoteSubstitute> {
  const python = options.python ?? process.env.ORV_PYTHON ?? '/usr/bin/python3';
  const timeoutMs = options.timeoutMs ?? 15000;
  const server = await startProcess(
    'remote stand-in',
    python,
    [findInRepo('substitutes/remote/server.py'), '--port', String(options.port ?? 0)],
    {
      env: { ...process.env, PYTHONUNBUFFERED: '1', ...options.env },
      ready: { line: readyLine },
      timeoutMs,
    },
  );
  const port = Number(server.match?.[1]);
  const url = `http://127.0.0.1:${port}`;
  const control = controlClient(url);
  const outbox = async () => (await control('GET', '/__test__/outbox')) as Record<string, OutboxEntry[]>;

  return {
    url,
    port,
    reset: async () => void (await control('POST', '/__test__/reset')),
    openSession: async (email) => (await control('POST', '/__test__/session', email ? { email } : {})) as SessionAnswer,
    override: async (rules) => void (await control('POST', '/__test__/overrides', rules)),
    clearOverrides: async () => void (await control('DELETE', '/__test__/overrides')),
    logPosts: async () => (await control('GET', '/__test__/log-posts')) as RecordedLogPost[],
    requests: async () => (await control('GET', '/__test__/requests')) as RecordedRequest[],
    clearRequests: async () => void (await control('DELETE', '/__test__/requests')),
    settings: async (values) => void (await control('POST', '/__test__/settings', values)),
    outbox,
    mailTo: async (email) => (await outbox())[email.trim().toLowerCase()] ?? [],
    accountSettings: async (values) => void (await control('POST', '/__test__/account-settings', values)),
    stop: () => server.stop(),
  };
}
