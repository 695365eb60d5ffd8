// Turns a raw failure text into the text the user sees. Only the rules the engine client relies on:
// refused connections, and texts that look technical, which give the fallback.

const servicesUnreachableText = 'Could not connect to Orvantelix services. Restart the app and try again.';

const technicalPattern =
  /\bat\s+[a-z0-9_.$/<>[\]]|\btraceback\b|\.(?:tsx|ts|jsx|js|py):\d|diagnose_backend_http|caused by:|\b(?:py-core|uvicorn|curl|webkitgtk)\b/i;

export function friendlyErrorMessage(raw: unknown, options: { fallback: string }): string {
  if (typeof raw !== 'string' || !raw.trim()) return options.fallback;
  const text = raw.trim();
  const lower = text.toLowerCase();
  if (
    ['connection refused', 'actively refused', 'econnrefused', '10061', 'failed to fetch'].some((part) =>
      lower.includes(part),
    ) ||
    (lower.includes('tcp connect error') && lower.includes('refused'))
  ) {
    return servicesUnreachableText;
  }
  return technicalPattern.test(text) ? options.fallback : text;
}
