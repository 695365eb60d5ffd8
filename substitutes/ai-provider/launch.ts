/// <reference types="node" />
// Starts the AI-provider stand-in for a test on a free port of 127.0.0.1, waits until it accepts connections,
// and stops it again. Also a small client for its test-control routes.

import { controlClient, findInRepo, startLimit, startProcess } from '../launch';

const readyLine = /ORV_AI_READY port=(\d+)/;

/** The key the stand-in accepts unless ORV_AI_KEY says otherwise. */
export const standInKey = 'sk-ant-stand-in';

/** The answer the stand-in streams for the next requests. */
export interface AiScript {
  /** The reply markdown; without it the fixed default of the request's mode is sent. */
  reply?: string;
  thinking?: string;
  signature?: string;
  /** When given (null included), a trailing json fence with {reply, action} follows the reply. */
  action?: unknown;
  /** Characters per delta (default 8). */
  chunk_size?: number;
  usage?: { input_tokens?: number; output_tokens?: number };
  /** CR LF framing instead of LF. */
  crlf?: boolean;
  /** Pause after every event. */
  delay_ms?: number;
  /** Stop after the first text delta until `release`. */
  hold?: boolean;
}

export type AiFailure = '400' | '401' | '429' | '529' | 'error_event' | 'cut' | 'no_stop' | 'slow_first_byte';

export interface RecordedAiRequest {
  headers: Record<string, string>;
  /** Whether a key came; the key itself is never recorded. */
  key: boolean;
  body: Record<string, unknown> | null;
}

export interface AiProviderSubstitute {
  /** Base address, without a trailing "/". */
  url: string;
  port: number;
  script(script: AiScript): Promise<void>;
  clearScript(): Promise<void>;
  /** `echo_key` quotes the request's key in the refusal and error-event texts. */
  knob(knob: {
    fail?: AiFailure;
    retry_after?: number;
    first_byte_ms?: number;
    echo_key?: boolean;
    message?: string;
  }): Promise<void>;
  release(): Promise<void>;
  requests(): Promise<RecordedAiRequest[]>;
  reset(): Promise<void>;
  stop(): Promise<void>;
}

export interface StartOptions {
  /** Extra environment for the server (ORV_AI_KEY, ORV_AI_ALLOWED_ORIGINS, ORV_AI_CORS_ANY). */
  env?: Record<string, string>;
  /** Debian's interpreter, which has python3-fastapi and python3-uvicorn. */
  python?: string;
  timeoutMs?: number;
}

export async function startAiProviderSubstitute(options: StartOptions = {}): Promise<AiProviderSubstitute> {
  const python = options.python ?? process.env.ORV_PYTHON ?? '/usr/bin/python3';
  const server = await startProcess('AI provider stand-in', python, [findInRepo('substitutes/ai-provider/server.py')], {
    env: { ...process.env, PYTHONUNBUFFERED: '1', ...options.env },
    ready: { line: readyLine },
    timeoutMs: options.timeoutMs ?? startLimit(15_000),
  });
  const port = Number(server.match?.[1]);
  const url = `http://127.0.0.1:${port}`;
  const control = controlClient(url);
  return {
    url,
    port,
    script: async (script) => void (await control('POST', '/__test__/script', script)),
    clearScript: async () => void (await control('DELETE', '/__test__/script')),
    knob: async (knob) => void (await control('POST', '/__test__/knob', knob)),
    release: async () => void (await control('POST', '/__test__/release')),
    requests: async () => (await control('GET', '/__test__/requests')) as RecordedAiRequest[],
    reset: async () => void (await control('POST', '/__test__/reset')),
    stop: () => server.stop(),
  };
}
