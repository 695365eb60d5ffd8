/// <reference types="node" />
// Starts the remote-service stand-in for a test on a free port of 127.0.0.1, waits until it accepts
// connections, and stops it again. Also a small client for its test-control routes.

import { controlClient, findInRepo, startLimit, startProcess } from '../launch';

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

/** A broker sign-in started at the stand-in and not yet called back. */
export interface OAuthAttempt {
  state: string;
  return_url: string;
  env: 'paper' | 'live';
  connection_label: string;
}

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
    fundamentals_form?: 'gzip' | 'plain' | 'null_data' | 'invalid_gzip' | 'oversized_gzip';
    factors_without_rmw?: string[];
    factors_source?: string;
    macro_missing?: string[];
    macro_empty_newest?: string[];
  }): Promise<void>;
  /** The messages "sent" to each address (lower case), oldest first. */
  outbox(): Promise<Record<string, OutboxEntry[]>>;
  /** The messages "sent" to one address, oldest first. */
  mailTo(email: string): Promise<OutboxEntry[]>;
  /** The key under which update_profile answers the user name. */
  accountSettings(values: { profile_name_key?: 'username' | 'user_name' }): Promise<void>;
  /** The broker sign-ins started and not yet called back, oldest first. */
  oauthAttempts(): Promise<OAuthAttempt[]>;
  /**
   * Plays the broker's answer to a sign-in: approval (a code) or refusal (an error), as the broker's redirect to
   * the callback route carries it. Gives the return address the stand-in sends the user to.
   */
  oauthCallback(state: string, outcome?: { error?: string; errorDescription?: string }): Promise<string>;
  /** How "nothing pending" is answered: 204 (default) or 200 {success: false}. */
  oauthSettings(values: { nothing_pending: '204' | '200' }): Promise<void>;
  oauthReset(): Promise<void>;
  /** The sharing settings per user and broker account, and every publish payload accepted, oldest first. */
  trading(): Promise<TradingSeen>;
  /** Drops the sharing settings, the payloads and the public-address setting. */
  tradingReset(): Promise<void>;
  /** Sets the cloud runner directory's answer (any JSON shape the routes should give). */
  cloudDirectory(answer: unknown): Promise<void>;
  stop(): Promise<void>;
}

export interface TradingSeen {
  accounts: Record<string, unknown>[];
  publishes: { user: string; external_account_id: string; payload: Record<string, unknown> }[];
}

export interface StartOptions {
  /** Extra environment for the server (ORV_REMOTE_ALLOWED_ORIGINS, ORV_REMOTE_CORS_ANY, ...). */
  env?: Record<string, string>;
  /** Debian's interpreter, which has python3-fastapi and python3-uvicorn. */
  python?: string;
  timeoutMs?: number;
  /** The port to listen on (default: a free one), e.g. that of a stand-in stopped before. */
  port?: number;
  /** A file that keeps users and sessions across restarts (default: none, they live in memory only). */
  stateFile?: string;
}

export async function startRemoteSubstitute(options: StartOptions = {}): Promise<RemoteSubstitute> {
  const python = options.python ?? process.env.ORV_PYTHON ?? '/usr/bin/python3';
  const timeoutMs = options.timeoutMs ?? startLimit(15_000);
  const server = await startProcess(
    'remote stand-in',
    python,
    [
      findInRepo('substitutes/remote/server.py'),
      '--port',
      String(options.port ?? 0),
      ...(options.stateFile === undefined ? [] : ['--state-file', options.stateFile]),
    ],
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
    oauthAttempts: async () => (await control('GET', '/__test__/oauth/attempts')) as OAuthAttempt[],
    oauthCallback: async (state, outcome = {}) => {
      const query = new URLSearchParams({ state });
      if (outcome.error) {
        query.set('error', outcome.error);
        if (outcome.errorDescription) query.set('error_description', outcome.errorDescription);
      } else {
        query.set('code', 'stand-in-code');
      }
      const res = await fetch(`${url}/api/v1/alpaca/oauth/callback?${query.toString()}`, { redirect: 'manual' });
      const location = res.headers.get('location');
      if (res.status !== 302 || location === null) throw new Error(`the callback answered ${res.status}`);
      return location;
    },
    oauthSettings: async (values) => void (await control('POST', '/__test__/oauth/settings', values)),
    oauthReset: async () => void (await control('POST', '/__test__/oauth/reset')),
    trading: async () => (await control('GET', '/__test__/trading')) as TradingSeen,
    tradingReset: async () => void (await control('POST', '/__test__/trading/reset')),
    cloudDirectory: async (answer) => void (await control('POST', '/__test__/cloud/directory', { answer })),
    stop: () => server.stop(),
  };
}
