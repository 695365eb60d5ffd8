// What the IDE's engine channels put into failure reports: a traceback's last line only, never the user's
// source, and never a secret value of the request in flight.

import { isRedactedKey, registerSecretSource, reportWebSocketFailure } from '../../frame';

/** Longest text a channel report carries of an engine message. */
const maxReportedChars = 500;

/**
 * The last non-blank line of a text: for a Python traceback the exception's own line, without the frames and
 * source lines above it.
 */
export function lastTracebackLine(text: unknown): string {
  if (typeof text !== 'string') return '';
  const lines = text.split(/\r\n|\r|\n/);
  for (let i = lines.length - 1; i >= 0; i -= 1) {
    const line = lines[i]!.trim();
    if (line !== '') return line.slice(0, maxReportedChars);
  }
  return '';
}

/** The channels of the local engine that the IDE opens. */
export type IdeChannel = 'run' | 'debug_run' | 'backtest';

/** Reports a failed channel under "py-core.ws.<channel>" at the given stage; the text is cut to its last line. */
export function reportChannelFailure(channel: IdeChannel, stage: string, message: string): void {
  const line = lastTracebackLine(message);
  reportWebSocketFailure(`py-core.ws.${channel}`, stage, line, { message: line });
}

/** The string values under secret-looking keys (broker key and secret, OAuth and session tokens), at any depth. */
export function requestSecretValues(request: unknown): string[] {
  const found: string[] = [];
  const walk = (value: unknown, depth: number) => {
    if (depth > 8 || typeof value !== 'object' || value === null) return;
    if (Array.isArray(value)) {
      for (const item of value) walk(item, depth + 1);
      return;
    }
    for (const [key, inner] of Object.entries(value)) {
      if (typeof inner === 'string' && inner !== '' && isRedactedKey(key)) found.push(inner);
      else walk(inner, depth + 1);
    }
  };
  walk(request, 0);
  return found;
}

/**
 * Registers the secret values of a request as a secret source of the frame until the returned release is
 * called, so that no report made meanwhile carries them.
 */
export function holdRequestSecrets(request: unknown): () => void {
  const values = requestSecretValues(request);
  if (values.length === 0) return () => undefined;
  return registerSecretSource(() => values);
}
