// Keeps secrets out of everything that is logged or reported: values under secret-looking keys are
// replaced, "Bearer" and "Basic" credentials, `name=value` pairs of secret-looking names and the
// secrets the interface currently holds are scrubbed from texts, long bodies are cut and deep ones
// are bounded.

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

/**
 * Endings that mark a key as secret besides the names above, compared without anything but letters and
 * digits: broker header names such as "APCA-API-KEY-ID", "APCA-API-SECRET-KEY" and "X-Api-Key" among them.
 */
const redactedKeyEndings = ['apikey', 'keyid', 'secret', 'secretkey', 'token', 'password', 'privatekey', 'authorization'];

export function isRedactedKey(key: string): boolean {
  if (redactedKeys.has(key.toLowerCase().replace(/[_-]/g, ''))) return true;
  const bare = key.toLowerCase().replace(/[^a-z0-9]/g, '');
  return redactedKeyEndings.some((ending) => bare.endsWith(ending));
}

// Secret values shorter than this are not searched for in texts: they would match ordinary words.
const minScrubbedSecretLength = 6;

type SecretSource = () => Iterable<string>;
const secretSources = new Set<SecretSource>();

// Secrets held for the life of one call, counted, since calls that overlap may carry the same value.
const callSecrets = new Map<string, number>();
// The newest secret of each slot (a broker token per link), replaced when a newer one arrives.
const slotSecrets = new Map<string, string>();

/** Adds a source of secret values that the interface holds; texts are scrubbed of them. */
export function registerSecretSource(source: SecretSource): () => void {
  secretSources.add(source);
  return () => secretSources.delete(source);
}

/** Holds a secret value until the returned release is called: for the call that carries it. */
export function holdSecret(value: unknown): () => void {
  if (typeof value !== 'string' || value === '') return () => undefined;
  callSecrets.set(value, (callSecrets.get(value) ?? 0) + 1);
  let released = false;
  return () => {
    if (released) return;
    released = true;
    const left = (callSecrets.get(value) ?? 1) - 1;
    if (left > 0) callSecrets.set(value, left);
    else callSecrets.delete(value);
  };
}

/** The text with one secret value replaced, when the value is long enough to be told from ordinary words. */
export function withoutSecret(text: string, secret: string): string {
  return secret.length >= minScrubbedSecretLength && text.includes(secret) ? text.split(secret).join(REDACTED) : text;
}

/** Runs the call while the given secret values are held. */
export async function withSecretsHeld<T>(values: readonly unknown[], call: () => Promise<T>): Promise<T> {
  const releases = values.map(holdSecret);
  try {
    return await call();
  } finally {
    for (const release of releases) release();
  }
}

/** Holds the newest secret of a slot (an empty value forgets it); the one it replaces is no longer held. */
export function holdLatestSecret(slot: string, value: string): void {
  if (value === '') slotSecrets.delete(slot);
  else slotSecrets.set(slot, value);
}

/**
 * The forms a secret takes in the texts that may echo it: as it is, URL-encoded (a query or a form body,
 * spaces as "%20" or "+") and escaped inside a JSON text.
 */
export function secretForms(value: string): string[] {
  const forms = new Set([value]);
  try {
    const encoded = encodeURIComponent(value);
    forms.add(encoded);
    forms.add(encoded.replace(/%20/g, '+'));
    // A form encoder also escapes what encodeURIComponent leaves as it is ("!", "'", "(", ")", "~").
    forms.add(new URLSearchParams([['', value]]).toString().slice(1));
  } catch {
    // A lone surrogate has no URL-encoded form.
  }
  forms.add(JSON.stringify(value).slice(1, -1));
  return [...forms];
}

function heldSecretValues(): string[] {
  const values = new Set<string>();
  const add = (value: unknown) => {
    if (typeof value !== 'string' || value.length < minScrubbedSecretLength) return;
    for (const form of secretForms(value)) values.add(form);
  };
  for (const value of [...callSecrets.keys(), ...slotSecrets.values()]) add(value);
  for (const source of secretSources) {
    try {
      for (const value of source()) add(value);
    } catch {
      // A failing source adds nothing.
    }
  }
  // Longest first, so that a secret that contains another is replaced whole.
  return [...values].sort((a, b) => b.length - a.length);
}

const schemePattern = /\b(Bearer|Basic)\s+[^\s"',;]+/gi;

// `name=value`, `name: value` and `"name":"value"` in texts (query strings, header lines, JSON that
// was cut); a value that is an authorization scheme is left to the pattern above.
// A name starts only where no name character precedes it: a long run of letters is then tried once, not
// from each of its characters (which would take time growing with the square of its length).
const namedValuePattern =
  /(["']?)(?<![\w.-])([A-Za-z][\w.-]*)\1(\s*[=:]\s*)(?!(?:Bearer|Basic)\s)("[^"]*"?|'[^']*'?|[^\s&"',;)}\]]+)/g;

function scrubNamedValues(text: string): string {
  return text.replace(namedValuePattern, (whole, quote: string, name: string, separator: string, value: string) => {
    if (!isRedactedKey(name) || value.includes(REDACTED)) return whole;
    const opening = value[0] === '"' || value[0] === "'" ? value[0] : '';
    const closing = opening !== '' && value.length > 1 && value.endsWith(opening) ? opening : '';
    return `${quote}${name}${quote}${separator}${opening}${REDACTED}${closing}`;
  });
}

function scrubWith(text: string, secrets: readonly string[]): string {
  let out = text.replace(
    schemePattern,
    (_, scheme: string) => `${scheme[0]!.toUpperCase()}${scheme.slice(1).toLowerCase()} ${REDACTED}`,
  );
  out = scrubNamedValues(out);
  for (const secret of secrets) {
    if (out.includes(secret)) out = out.split(secret).join(REDACTED);
  }
  return out;
}

/** The text without "Bearer" or "Basic" credentials, secret `name=value` pairs and the secrets held now. */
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
      // A copied `toJSON` would serialise the original, secrets and all, in place of the copy.
      if (key === 'toJSON') continue;
      out[key] = isRedactedKey(key) ? REDACTED : redactWith(item, depth + 1, secrets);
    }
    return out;
  }
  return value;
}

/** The text of a thrown value for a console line: its message (never the object), scrubbed of secrets. */
export function consoleErrorText(error: unknown): string {
  if (error instanceof Error) return scrubText(error.message);
  if (typeof error === 'string') return scrubText(error);
  if (typeof error === 'object' && error !== null && typeof (error as { error?: unknown }).error === 'string') {
    return scrubText((error as { error: string }).error);
  }
  return error === undefined || error === null ? '' : scrubText(String(error));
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
