/**
 * Which text the user sees for a raw error: a fixed, friendly text for the failures we know, the
 * fallback for texts that look technical (stack frames, source paths, names of our stack), and the
 * raw text itself otherwise.
 */

export const genericErrorText = 'Something went wrong. Try again or restart Orvantelix.';
export const engineUnreachableText = 'Orvantelix could not reach its local engine. Quit and reopen the app.';
export const servicesUnreachableText = 'Could not connect to Orvantelix services. Restart the app and try again.';
export const strategyEnvironmentText = 'Orvantelix could not prepare the strategy environment. Restart the app.';

export interface ErrorMessageRule {
  /** Test on the lower-cased, trimmed raw text. */
  test: (lower: string) => boolean;
  message: string;
}

const containsAny =
  (...parts: string[]) =>
  (lower: string) =>
    parts.some((part) => lower.includes(part));

/** Tried in order; the first rule that holds gives the shown text. */
export const errorMessageRules: readonly ErrorMessageRule[] = [
  { test: containsAny('vaskel dor python api is not running'), message: engineUnreachableText },
  { test: containsAny('python api is not listening', 'orvantelix-python.log'), message: engineUnreachableText },
  {
    test: (lower) =>
      containsAny('connection refused', 'actively refused', 'econnrefused', '10061')(lower) ||
      (lower.includes('tcp connect error') && lower.includes('refused')),
    message: servicesUnreachableText,
  },
  {
    test: (lower) => containsAny('failed to fetch', 'network is unreachable')(lower) || lower === 'network error',
    message: servicesUnreachableText,
  },
  { test: containsAny('ide venv', 'venv directory', 'failed to create ide venv'), message: strategyEnvironmentText },
];

/** Extensions of our own web sources, and Python's. */
const sourceExtensions = ['tsx', 'ts', 'jsx', 'js', 'py'];

/**
 * Names of the stack that runs the program: the desktop shell (GTK and WebKitGTK), the engine's
 * server, the native HTTP client, the web view, the bundler, the engine's framework, the UI library
 * and the package manager's run command.
 */
export const stackWords = [
  'webkitgtk',
  'gtk',
  'py-core',
  'uvicorn',
  'libcurl',
  'curl',
  'webview',
  'vite',
  'fastapi',
  'react',
  'npm run',
];

/** The native shell's implementation language, as named in the engine diagnosis. */
const nativeLanguage = 'c++';

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

/** Each kind of sign that a text is technical, by name (the names serve the tests and debugging). */
export const technicalSigns: Readonly<Record<string, RegExp>> = {
  stackFrame: /\bat\s+[a-z0-9_.$/<>[\]]/i,
  traceback: /\btraceback\b/i,
  sourceLine: new RegExp(`\\.(?:${sourceExtensions.join('|')}):\\d`, 'i'),
  drivePath: /\b[a-z]:\\/i,
  folderPath: /\/users\/|\/home\/|py-core\/|\.venv\/|\\\.venv\\/i,
  stackWord: new RegExp(`\\b(?:${stackWords.map(escapeRegExp).join('|')})\\b`, 'i'),
  diagnosis: new RegExp(`diagnose_backend_http|caused by:|same request from ${escapeRegExp(nativeLanguage)}`, 'i'),
};

export function technicalSignsOf(text: string): string[] {
  return Object.entries(technicalSigns)
    .filter(([, pattern]) => pattern.test(text))
    .map(([name]) => name);
}

export function looksTechnical(text: string): boolean {
  return Object.values(technicalSigns).some((pattern) => pattern.test(text));
}

export interface FriendlyErrorOptions {
  fallback?: string;
}

export function friendlyErrorMessage(raw: unknown, options: FriendlyErrorOptions = {}): string {
  const fallback = options.fallback ?? genericErrorText;
  if (typeof raw !== 'string') return fallback;
  const text = raw.trim();
  if (!text) return fallback;
  const lower = text.toLowerCase();
  const rule = errorMessageRules.find((r) => r.test(lower));
  if (rule) return rule.message;
  if (looksTechnical(text)) return fallback;
  return text;
}

/** The text to show for anything thrown or returned as an error. */
export function errorToMessage(value: unknown, fallback: string = genericErrorText): string {
  const options = { fallback };
  if (value === null || value === undefined) return fallback;
  if (value instanceof Error) return friendlyErrorMessage(value.message, options);
  if (typeof value === 'string') return friendlyErrorMessage(value, options);
  if (typeof value === 'object') {
    const { message, error } = value as { message?: unknown; error?: unknown };
    if (typeof message === 'string') return friendlyErrorMessage(message, options);
    if (typeof error === 'string') return friendlyErrorMessage(error, options);
  }
  let plain: string;
  try {
    plain = String(value);
  } catch {
    return fallback; // an object whose text form throws
  }
  return friendlyErrorMessage(plain, options);
}
