// Format Document: JSON documents are laid out here, everything else goes to the engine's Python formatter.

import { engineClient, isObject, type EngineClient } from '../../frame';

export interface FormatResult {
  /** The new text; anything but a text leaves the document as it is. */
  formatted: unknown;
  error: string | null;
}

export const FORMAT_OPERATION = 'py-core.formatPython';
export const FORMAT_ROUTE = '/format-python';
export const FORMAT_UNREACHABLE_TEXT = 'Could not format code right now';
export const FORMAT_OUTPUT_PREFIX = 'Format Document: ';
/** Said when the answer came for a text the user has changed since. */
export const FORMAT_STALE_TEXT = 'Format Document: the file changed while formatting; run it again.';

/** Words that make a document Python whatever else it looks like (JSON may hold them as keys or values). */
const pythonWord =
  /\b(?:return|def|import|from|class|elif|else|except|try|with|lambda|assert|async|await|yield|nonlocal|global|pass|break|continue|raise|for|while)\b/;

type FormatClient = Pick<EngineClient, 'backendBaseUrl' | 'backendFetch'>;

function parsesAsJson(text: string): { value: unknown } | null {
  try {
    return { value: JSON.parse(text) as unknown };
  } catch {
    return null;
  }
}

/** Sends the code to the engine's formatter; never throws. */
export async function formatPythonCode(code: string, client: FormatClient = engineClient): Promise<FormatResult> {
  try {
    const base = await client.backendBaseUrl();
    const answer = await client.backendFetch(FORMAT_OPERATION, `${base}${FORMAT_ROUTE}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ code }),
    });
    if (answer.failure !== null) return { formatted: code, error: answer.failure.message };
    if (isObject(answer.data)) {
      const { formatted, error } = answer.data;
      return { formatted, error: typeof error === 'string' && error !== '' ? error : null };
    }
    return { formatted: code, error: null };
  } catch (error) {
    const message = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
    return { formatted: code, error: message !== '' ? message : FORMAT_UNREACHABLE_TEXT };
  }
}

/** Lays the document out: JSON here (one value indented, or one compact value a line), else the engine. */
export async function formatDocumentText(text: string, client: FormatClient = engineClient): Promise<FormatResult> {
  if (pythonWord.test(text)) return formatPythonCode(text, client);
  const whole = parsesAsJson(text.trim());
  if (whole !== null) return { formatted: JSON.stringify(whole.value, null, 2), error: null };
  const lines = text.split(/\r?\n/);
  if (lines.length >= 2) {
    const laidOut: string[] = [];
    for (const line of lines) {
      if (line.trim() === '') {
        laidOut.push('');
        continue;
      }
      const parsed = parsesAsJson(line);
      if (parsed === null) return formatPythonCode(text, client);
      laidOut.push(JSON.stringify(parsed.value));
    }
    return { formatted: laidOut.join('\n'), error: null };
  }
  return formatPythonCode(text, client);
}
