// Keeps secrets out of everything that is logged or reported: values under secret-looking keys are
// replaced, "Bearer" credentials and the secrets the interface currently holds are scrubbed from
// texts, long bodies are cut and deep ones are bounded.

export const REDACTED = '[REDACTED]';
export const maxLoggedChars = 4096;
export const truncationMark = '\u2026[truncated]';
export const maxRedactionDepth = 12;
export const maxDepthText = '[max depth]';

/**
 * Key names whose values are never logged. A key matches when, lower-cased and without "_" and "-",
 * it equals one of these.
 */
export const redactedKeys: ReadonlySet<string> = new Set([
  'authorization',
  'token',
  'accesstoken',
  'oauthtoken',
  'refreshtoken',
  'sessiontoken',
  'idtoken',
  'apikey',
  'apisecret',
  'secret',
  'secretkey',
  'clientsecret',
  'password',
  'newpassword',
  'oldpassword',
  'currentpassword',
  'cookie',
  'setcookie',
  'zvassistantkey',
]);

export function isRedactedKey(key: string): boolean {
  return redactedKeys.has(key.toLowerCase().replace(/[_-]/g, ''));
}

// Secret values shorter than this are not searched for in texts: they would match ordinary words.
const minScrubbedSecretLength = 6;

type SecretSource = () => Iterable<string>;
const secretSources = new Set<SecretSource>();

/** Adds a source of secret values that the interface holds; texts are scrubbed of them. */
export function registerSecretSource(source: SecretSource): () => void {
  secretSources.add(source);
  return () => secretSources.delete(source);
}

function heldSecretValues(): string[] {
  const values = new Set<string>();
  for (const source of secretSources) {
    try {
      for (const value of source()) {
        if (typeof value === 'string' && value.length >= minScrubbedSecretLength) values.add(value);
      }
    } catch {
      // A failing source adds nothing.
    }
  }
  // Longest first, so that a secret that contains another is replaced whole.
  return [...values].sort((a, b) => b.length - a.length);
}

const bearerPattern = /\bBearer\s+[^\s"',;]+/gi;

function scrubWith(text: string, secrets: readonly string[]): string {
  let out = text.replace(bearerPattern, `Bearer ${REDACTED}`);
  for (const secret of secrets) {
    if (out.includes(secret)) out = out.split(secret).join(REDACTED);
  }
  return out;
}

/** The text without "Bearer" credentials and without any secret the interface currently holds. */
export function scrubText(text: string): string {
  return scrubWith(text, heldSecretValues());
}

function redactWith(value: unknown, depth: number, secrets: readonly string[]): unknown {
  if (depth > maxRedactionDepth) return maxDepthText;
  if (value === null || value === undefined) return value;
  if (typeof value === 'string') return scrubWith(value, secrets);
  if (Array.isArray(value)) return value.map((item) => redactWith(item, depth + 1, secrets));
  if (typeof value === 'object' && !(value instanceof Date)) {
    const out: Record<string, unknown> = {};
    for (const [key, item] of Object.entries(value)) {
      out[key] = isRedactedKey(key) ? REDACTED : redactWith(item, depth + 1, secrets);
    }
    return out;
  }
  return value;
}

/** A deep copy with the values of secret keys replaced and every text scrubbed. */
export function redactSecrets(value: unknown, depth = 0): unknown {
  return redactWith(value, depth, heldSecretValues());
}

function cut(text: string): string {
  return text.length > maxLoggedChars ? text.slice(0, maxLoggedChars) + truncationMark : text;
}

/** The redacted value, or its JSON text cut to the logging limit when that is longer. */
export function redactAndTruncate(value: unknown): unknown {
  if (value === null || value === undefined) return value;
  if (typeof value === 'string') {
    const trimmed = value.trim();
    const looksJson =
      (trimmed.startsWith('{') && trimmed.endsWith('}')) || (trimmed.startsWith('[') && trimmed.endsWith(']'));
    if (looksJson) {
      try {
        return redactSecrets(JSON.parse(trimmed));
      } catch {
        // Not JSON after all: treated as plain text below.
      }
    }
    return cut(scrubText(value));
  }
  const redacted = redactSecrets(value);
  let json: string | undefined;
  try {
    json = JSON.stringify(redacted);
  } catch {
    return cut(scrubText(String(redacted)));
  }
  if (json !== undefined && json.length > maxLoggedChars) return json.slice(0, maxLoggedChars) + truncationMark;
  return redacted;
}
