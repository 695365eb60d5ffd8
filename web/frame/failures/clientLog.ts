// The one sender of client-log entries to the remote service. It never throws and never reports its
// own failures, and it carries no user credentials.

import { remoteServerBaseUrl } from '../appConstants';
import { scrubText } from './redaction';

export const clientLogRoute = '/api/v1/misc/log';
export const logLevels = ['debug', 'info', 'warn', 'warning', 'error'] as const;
export type LogLevel = (typeof logLevels)[number];

/** The body of the client-log route. */
export interface ClientLogEntry {
  error: string;
  errorType: string;
  logLevel: LogLevel;
}

export type ClientLogResult = { success: true; data: unknown } | { success: false; error: string; data?: unknown };

function asTrimmedText(value: unknown): string {
  return (value === undefined || value === null ? '' : String(value)).trim();
}

/** Checks and normalises an entry; a text naming the first problem when it is not valid. */
export function clientLogEntry(error: unknown, errorType: unknown, logLevel: unknown): ClientLogEntry | string {
  const text = asTrimmedText(error);
  if (text === '') return 'error is required';
  const type = asTrimmedText(errorType);
  if (type === '') return 'errorType is required';
  const level = asTrimmedText(logLevel).toLowerCase();
  if (!(logLevels as readonly string[]).includes(level)) {
    return `logLevel must be one of: ${logLevels.join(', ')}`;
  }
  return { error: scrubText(text), errorType: type, logLevel: level as LogLevel };
}

export async function postClientLog(error: unknown, errorType: unknown, logLevel: unknown): Promise<ClientLogResult> {
  const entry = clientLogEntry(error, errorType, logLevel);
  if (typeof entry === 'string') return { success: false, error: entry };
  try {
    const res = await fetch(remoteServerBaseUrl + clientLogRoute, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(entry),
    });
    let data: unknown = null;
    try {
      data = (await res.json()) as unknown;
    } catch {
      data = null;
    }
    if (res.ok) return { success: true, data };
    const answer = typeof data === 'object' && data !== null ? (data as Record<string, unknown>) : {};
    const message =
      typeof answer.error === 'string'
        ? answer.error
        : typeof answer.message === 'string'
          ? answer.message
          : `HTTP ${res.status}`;
    return { success: false, error: message, data };
  } catch (err) {
    return { success: false, error: err instanceof Error ? err.message : 'Network error' };
  }
}

export function logRemoteWarning(text: unknown, errorType: unknown): Promise<ClientLogResult> {
  return postClientLog(text, errorType, 'warn');
}

export function logRemoteError(text: unknown, errorType: unknown): Promise<ClientLogResult> {
  return postClientLog(text, errorType, 'error');
}
