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

/** The kind of failed request a web engine's wording names. */
export type RequestFailureKind = 'refused' | 'reset' | 'timedOut' | 'dns' | 'tls' | 'network';

export interface RequestFailureWording {
  /** Lower case. */
  text: string;
  /** `whole`: the whole text (after a leading "TypeError: "); `part`: anywhere in it. */
  match: 'whole' | 'part';
  kind: RequestFailureKind;
  engine: 'chromium' | 'webkit';
}

/**
 * What a failed request says in each web view: Chromium's fetch and network-stack texts, and those of WebKitGTK
 * (its fetch, its Cocoa-style resource errors) and the libsoup and GIO errors beneath it. Wordings short or
 * common enough to occur in other messages count only as the whole text.
 */
export const requestFailureWordings: readonly RequestFailureWording[] = [
  { text: 'failed to fetch', match: 'part', kind: 'network', engine: 'chromium' },
  { text: 'net::err_connection_refused', match: 'part', kind: 'refused', engine: 'chromium' },
  { text: 'net::err_connection_reset', match: 'part', kind: 'reset', engine: 'chromium' },
  { text: 'net::err_connection_closed', match: 'part', kind: 'reset', engine: 'chromium' },
  { text: 'net::err_connection_timed_out', match: 'part', kind: 'timedOut', engine: 'chromium' },
  { text: 'net::err_timed_out', match: 'part', kind: 'timedOut', engine: 'chromium' },
  { text: 'net::err_name_not_resolved', match: 'part', kind: 'dns', engine: 'chromium' },
  { text: 'net::err_internet_disconnected', match: 'part', kind: 'network', engine: 'chromium' },
  { text: 'net::err_network_changed', match: 'part', kind: 'network', engine: 'chromium' },
  { text: 'net::err_cert_', match: 'part', kind: 'tls', engine: 'chromium' },
  { text: 'net::err_ssl_', match: 'part', kind: 'tls', engine: 'chromium' },
  { text: 'load failed', match: 'whole', kind: 'network', engine: 'webkit' },
  { text: 'could not connect to server', match: 'part', kind: 'refused', engine: 'webkit' },
  { text: 'could not connect to the server', match: 'part', kind: 'refused', engine: 'webkit' },
  { text: 'the network connection was lost', match: 'part', kind: 'reset', engine: 'webkit' },
  { text: 'connection terminated unexpectedly', match: 'part', kind: 'reset', engine: 'webkit' },
  { text: 'connection reset by peer', match: 'part', kind: 'reset', engine: 'webkit' },
  { text: 'the request timed out', match: 'part', kind: 'timedOut', engine: 'webkit' },
  { text: 'socket i/o timed out', match: 'part', kind: 'timedOut', engine: 'webkit' },
  { text: 'connection timed out', match: 'part', kind: 'timedOut', engine: 'webkit' },
  { text: 'a server with the specified hostname could not be found', match: 'part', kind: 'dns', engine: 'webkit' },
  { text: 'error resolving', match: 'part', kind: 'dns', engine: 'webkit' },
  { text: 'name or service not known', match: 'part', kind: 'dns', engine: 'webkit' },
  { text: 'temporary failure in name resolution', match: 'part', kind: 'dns', engine: 'webkit' },
  { text: 'the internet connection appears to be offline', match: 'part', kind: 'network', engine: 'webkit' },
  { text: 'no route to host', match: 'part', kind: 'network', engine: 'webkit' },
  { text: 'unacceptable tls certificate', match: 'part', kind: 'tls', engine: 'webkit' },
  { text: 'tls handshake', match: 'part', kind: 'tls', engine: 'webkit' },
  { text: 'tls connection closed unexpectedly', match: 'part', kind: 'tls', engine: 'webkit' },
  { text: 'a tls error', match: 'part', kind: 'tls', engine: 'webkit' },
  { text: 'an ssl error has occurred', match: 'part', kind: 'tls', engine: 'webkit' },
  { text: 'the certificate for this server is invalid', match: 'part', kind: 'tls', engine: 'webkit' },
];

/** The wording of a failed request that the lower-cased text carries, if any. */
export function requestFailureWordingOf(lower: string): RequestFailureWording | undefined {
  const whole = lower.replace(/^typeerror:\s*/, '');
  return requestFailureWordings.find((w) => (w.match === 'whole' ? whole === w.text : lower.includes(w.text)));
}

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
    // A request the web view could not make, in the words of either engine.
    test: (lower) =>
      containsAny('network is unreachable')(lower) ||
      lower === 'network error' ||
      requestFailureWordingOf(lower) !== undefined,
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
