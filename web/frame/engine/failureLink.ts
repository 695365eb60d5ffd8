// The pieces of failure reporting that the engine client uses: answer reading and classification,
// the result type of a request, and the reporters. Kept in one place so the client has a single seam.

export interface ResponseVerdict {
  failed: boolean;
  message: string;
  body: unknown;
}

export interface RequestResult {
  res: Response;
  data: unknown;
  text: string;
  failure: ResponseVerdict | null;
}

/** The fields of one failure record that the caller gives. */
export interface FailureFields {
  backend: 'zv' | 'py-core';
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

/** Where failed calls are reported. */
export interface FailureReporter {
  reportFailure(fields: FailureFields): void;
  reportFailureWarning(fields: FailureFields): void;
  reportTransportFailure(
    backend: 'zv' | 'py-core',
    operation: string,
    url: string,
    options: RequestInit | undefined,
    error: unknown,
  ): void;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null;
}

export function detailToText(detail: unknown): string {
  if (detail === null || detail === undefined) return 'Request failed';
  if (typeof detail === 'string') return detail;
  if (Array.isArray(detail)) {
    return detail
      .map((item: unknown) => (isObject(item) && 'msg' in item ? String(item.msg) : String(item)))
      .join('; ');
  }
  if (isObject(detail)) {
    try {
      return JSON.stringify(detail);
    } catch {
      return String(detail);
    }
  }
  return String(detail);
}

function nonEmptyText(value: unknown): value is string {
  return typeof value === 'string' && value !== '';
}

export function classifyResponse(ok: boolean, status: number, data: unknown, text: string): ResponseVerdict {
  if (!ok) {
    let message = '';
    if (isObject(data) && ('error' in data || 'message' in data || 'detail' in data)) {
      if (typeof data.error === 'string') message = data.error;
      else if (typeof data.message === 'string') message = data.message;
      else if ('detail' in data) message = detailToText(data.detail);
    }
    if (!message && text.trim()) message = text.trim();
    if (!message) message = `HTTP ${status}`;
    return { failed: true, message, body: data ?? text };
  }
  if (isObject(data)) {
    if (data.success === false) {
      const message = nonEmptyText(data.error) ? data.error : nonEmptyText(data.message) ? data.message : '';
      return { failed: true, message: message || 'Request failed', body: data };
    }
    if (data.ok === false) {
      return { failed: true, message: nonEmptyText(data.error) ? data.error : 'Request failed', body: data };
    }
    if (typeof data.error === 'string' && data.error.trim()) {
      return { failed: true, message: data.error, body: data };
    }
    if (data.detail !== undefined && data.detail !== null && data.success !== true) {
      return { failed: true, message: detailToText(data.detail), body: data };
    }
  }
  return { failed: false, message: '', body: data };
}

export async function readResponseBody(res: Response): Promise<{ data: unknown; text: string }> {
  const text = await res.text();
  if (!text.trim()) return { data: null, text: '' };
  try {
    return { data: JSON.parse(text) as unknown, text };
  } catch {
    return { data: null, text };
  }
}

export function urlPathAndQuery(url: string): string {
  try {
    const parsed = new URL(url);
    return parsed.pathname + parsed.search;
  } catch {
    return url;
  }
}

function consoleRecord(fields: FailureFields, level: 'error' | 'warn'): string {
  // Answer bodies may hold secrets; this reporter leaves them out.
  const { responseBody: _omitted, ...rest } = fields;
  return JSON.stringify({ ts: new Date().toISOString(), level, ...rest });
}

/** Console-only reporter, without answer bodies; the posting reporter replaces it. */
export const failureReporter: FailureReporter = {
  reportFailure(fields) {
    console.error(consoleRecord(fields, 'error'));
  },
  reportFailureWarning(fields) {
    console.warn(consoleRecord(fields, 'warn'));
  },
  reportTransportFailure(backend, operation, url, options, error) {
    const message = error instanceof Error ? error.message : error == null ? 'Transport error' : String(error);
    console.error(
      consoleRecord(
        {
          backend,
          surface: 'http',
          operation,
          method: (options?.method ?? 'GET').toUpperCase(),
          path: urlPathAndQuery(url),
          failureMessage: message,
        },
        'error',
      ),
    );
  },
};
