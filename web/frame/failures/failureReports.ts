// Every failed call to the local engine or the remote service becomes one failure record: written to
// the console and posted, as one line, to the remote client log. Reports never wait for the post and
// never let its failure reach the caller.

import { appVersion } from '../appConstants';
import { logRemoteError, logRemoteWarning } from './clientLog';
import { redactAndTruncate, scrubText } from './redaction';
import { urlPathAndQuery } from './responses';

export type Backend = 'zv' | 'py-core';

/** The fields a caller gives for one failure. */
export interface FailureFields {
  backend: Backend;
  surface: 'http' | 'websocket';
  operation: string;
  method?: string;
  path?: string;
  status?: number;
  wsType?: string;
  failureMessage: string;
  responseBody?: unknown;
  durationMs?: number;
}

export interface FailureRecord extends FailureFields {
  ts: string;
  level: 'error' | 'warn';
  appVersion: string;
}

export const maxPostedLineChars = 8000;

function hasValue(value: unknown): boolean {
  return value !== undefined && value !== null;
}

/** Builds the record: time, level and version first, then the given fields in their fixed order. */
export function failureRecord(fields: FailureFields): FailureRecord {
  const record: Record<string, unknown> = {
    ts: new Date().toISOString(),
    level: 'error',
    appVersion,
  };
  const ordered: [keyof FailureFields, unknown][] = [
    ['backend', fields.backend],
    ['surface', fields.surface],
    ['operation', fields.operation],
    ['method', fields.method],
    ['path', hasValue(fields.path) ? scrubText(String(fields.path)) : undefined],
    ['status', fields.status],
    ['wsType', fields.wsType],
    ['failureMessage', scrubText(String(fields.failureMessage ?? ''))],
    ['responseBody', redactAndTruncate(fields.responseBody)],
    ['durationMs', hasValue(fields.durationMs) ? Math.round(fields.durationMs as number) : undefined],
  ];
  for (const [key, value] of ordered) {
    if (hasValue(value)) record[key] = value;
  }
  return record as unknown as FailureRecord;
}

/** The one-line form of a record that the client log receives. */
export function failureLine(record: FailureRecord): string {
  const parts: string[] = [`[${record.backend}] ${record.operation}: ${record.failureMessage}`];
  if (record.method && record.path) parts.push(`${record.method} ${record.path}`);
  else if (record.path) parts.push(record.path);
  if (hasValue(record.status)) parts.push(`status=${record.status}`);
  if (record.wsType) parts.push(`wsType=${record.wsType}`);
  parts.push(`appVersion=${record.appVersion}`);
  if (hasValue(record.responseBody)) {
    let body: string | undefined;
    try {
      body = JSON.stringify(record.responseBody);
    } catch {
      body = undefined;
    }
    parts.push(body === undefined ? 'body=[unserializable]' : `body=${body}`);
  }
  // Scrubbed whole before the cut, so that no secret is left in part where the cut splits it.
  return scrubText(parts.filter((part) => part !== '').join(' | ')).slice(0, maxPostedLineChars);
}

export function sendFailureRecord(record: FailureRecord, level: 'error' | 'warn'): void {
  const line = failureLine(record);
  const errorType = record.operation || 'BackendFailure';
  const post = level === 'warn' ? logRemoteWarning(line, errorType) : logRemoteError(line, errorType);
  post.catch(() => undefined);
}

export function reportFailure(fields: FailureFields): void {
  const record = failureRecord(fields);
  console.error(JSON.stringify(record));
  sendFailureRecord(record, 'error');
}

export function reportFailureWarning(fields: FailureFields): void {
  const record = { ...failureRecord(fields), level: 'warn' as const };
  console.warn(JSON.stringify(record));
  sendFailureRecord(record, 'warn');
}

export function reportWebSocketFailure(operation: string, wsType: string, message: string, body?: unknown): void {
  reportFailure({
    backend: 'py-core',
    surface: 'websocket',
    operation,
    wsType,
    failureMessage: message,
    responseBody: body === undefined ? { message } : body,
  });
}

export interface RequestOptionsLike {
  method?: string;
}

/** Reports a request that threw before any answer came; the caller throws the error on. */
export function reportTransportFailure(
  backend: Backend,
  operation: string,
  url: string,
  options: RequestOptionsLike | undefined,
  error: unknown,
): void {
  const isError = error instanceof Error;
  reportFailure({
    backend,
    surface: 'http',
    operation,
    method: (options?.method ?? 'GET').toUpperCase(),
    path: urlPathAndQuery(url),
    failureMessage: isError ? error.message : hasValue(error) ? String(error) : 'Transport error',
    responseBody: isError ? { message: error.message } : error,
  });
}
