// Texts built from thrown values: the chain of causes, and the test for a refused connection.

/** Levels of causes written into one error text. */
export const errorChainDepth = 10;

function jsonOf(value: object): string {
  try {
    return JSON.stringify(value, Object.getOwnPropertyNames(value), 2);
  } catch {
    return String(value);
  }
}

/**
 * Every level of a thrown value, joined by a line holding "---": an error adds its message and stack
 * and goes on to its cause; any other object adds its JSON and ends the walk; anything else its text.
 */
export function errorChainText(value: unknown): string {
  const parts: string[] = [];
  let current: unknown = value;
  for (let level = 0; level < errorChainDepth; level += 1) {
    if (current === null || current === undefined) break;
    if (current instanceof Error) {
      parts.push(current.stack ? `${current.message}\n${current.stack}` : current.message);
      current = current.cause;
      continue;
    }
    parts.push(typeof current === 'object' ? jsonOf(current) : String(current));
    break;
  }
  return parts.join('\n---\n');
}

// Codes of a refused connection: the error codes of Node-style errors, and the system's error numbers
// that the shell's HTTP service writes as "(os error N)" (111 on Linux, 61 on macOS, 10061 on Windows).
const refusedCodes: ReadonlySet<string> = new Set(['ECONNREFUSED', 'WSAECONNREFUSED', '111', '61', '10061']);

const osErrorPattern = /\(os error (\d+)\)/g;

/** The kind of one level of the chain, where it names one: its code, or the last system error number. */
function levelKind(level: unknown, text: string): string | undefined {
  if (typeof level === 'object' && level !== null) {
    const code = (level as { code?: unknown }).code;
    if ((typeof code === 'string' && code !== '') || typeof code === 'number') return String(code).toUpperCase();
  }
  const numbers = [...text.matchAll(osErrorPattern)].map((match) => match[1]!);
  return numbers.at(-1);
}

function refusedByMessage(message: string): boolean {
  const text = message.toLowerCase();
  return (
    text.includes('connection refused') ||
    text.includes('actively refused') ||
    text.includes('econnrefused') ||
    /\b(?:os error|error|errno)\W{0,2}10061\b/.test(text) ||
    (text.includes('tcp connect error') && text.includes('refused'))
  );
}

/**
 * True when a thrown value says that nothing accepted the connection: decided by the first level of the
 * chain that names its kind (an error code, a system error number), else by the messages. Stacks are
 * never read: a line number or a path in them says nothing about the connection.
 */
export function isRefusedConnection(value: unknown): boolean {
  const messages: string[] = [];
  let current: unknown = value;
  for (let level = 0; level < errorChainDepth; level += 1) {
    if (current === null || current === undefined) break;
    let text: string;
    if (current instanceof Error) text = current.message;
    else if (typeof current === 'object') text = jsonOf(current);
    else text = String(current);
    const kind = levelKind(current, text);
    if (kind !== undefined) return refusedCodes.has(kind);
    messages.push(text);
    if (!(current instanceof Error)) break;
    current = current.cause;
  }
  return messages.some(refusedByMessage);
}
