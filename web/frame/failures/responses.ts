import { isObjectLike, isFilledString } from '../jsonShape';
// How both HTTP clients read an answer and decide whether it is a failure.

/** The verdict on one answer. */
export interface ResponseVerdict {
  failed: boolean;
  /** Empty when not failed. */
  message: string;
  /** The answer's data, or its text when there is no data. */
  body: unknown;
}

/** What a client call returns when an answer came. */
export interface RequestResult<T = unknown> {
  res: Response;
  /** The parsed JSON, or the answer text when it is not JSON (an empty text for an empty answer). */
  data: T;
  text: string;
  failure: ResponseVerdict | null;
}

function jsonOrString(value: unknown): string {
  try {
    const json = JSON.stringify(value);
    if (json !== undefined) return json;
  } catch {
    // falls through to the plain text form
  }
  return String(value);
}

/** A text for an error detail: texts as they are, validation-error lists joined by "; ". */
export function detailToText(detail: unknown): string {
  if (detail === null || detail === undefined) return 'Request failed';
  if (typeof detail === 'string') return detail;
  if (Array.isArray(detail)) {
    return detail
      .map((item) => (isObjectLike(item) && !Array.isArray(item) && 'msg' in item ? String(item.msg) : String(item)))
      .join('; ');
  }
  if (typeof detail === 'object') return jsonOrString(detail);
  return String(detail);
}

/** Decides whether an answer is a failure and with which message. */
export function classifyResponse(ok: boolean, status: number, data: unknown, text: string): ResponseVerdict {
  if (!ok) {
    let message = '';
    if (isObjectLike(data) && ('error' in data || 'message' in data || 'detail' in data)) {
      if (isFilledString(data.error)) message = data.error;
      else if (isFilledString(data.message)) message = data.message;
      else if ('detail' in data) message = detailToText(data.detail);
    }
    if (message === '' && text.trim() !== '') message = text.trim();
    if (message === '') message = `HTTP ${status}`;
    return { failed: true, message, body: data ?? text };
  }
  if (isObjectLike(data)) {
    if (data.success === false) {
      const message = isFilledString(data.error)
        ? data.error
        : isFilledString(data.message)
          ? data.message
          : 'Request failed';
      return { failed: true, message, body: data };
    }
    if (data.ok === false) {
      return { failed: true, message: isFilledString(data.error) ? data.error : 'Request failed', body: data };
    }
    if (typeof data.error === 'string' && data.error.trim() !== '') {
      return { failed: true, message: data.error, body: data };
    }
    if (data.detail !== undefined && data.detail !== null && data.success !== true) {
      return { failed: true, message: detailToText(data.detail), body: data };
    }
  }
  return { failed: false, message: '', body: data };
}

/** Reads the whole answer: the parsed JSON (null when blank or not JSON) and the text. */
export async function readResponseBody(res: Response): Promise<{ data: unknown; text: string }> {
  const text = await res.text();
  if (text.trim() === '') return { data: null, text: '' };
  try {
    return { data: JSON.parse(text) as unknown, text };
  } catch {
    return { data: null, text };
  }
}

/** The path and query of an absolute URL; any other text unchanged. */
export function urlPathAndQuery(url: string): string {
  try {
    const parsed = new URL(url);
    return parsed.pathname + parsed.search;
  } catch {
    return url;
  }
}
