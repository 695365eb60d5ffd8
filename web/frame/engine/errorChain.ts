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

/** True when a thrown value says that nothing accepted the connection. */
export function isRefusedConnection(value: unknown): boolean {
  const text = errorChainText(value).toLowerCase();
  return (
    text.includes('connection refused') ||
    text.includes('actively refused') ||
    text.includes('10061') ||
    text.includes('econnrefused') ||
    (text.includes('tcp connect error') && text.includes('refused'))
  );
}
