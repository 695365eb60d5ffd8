// Where the AI provider's Messages API lives. The user's key goes only there: the build setting is https, or
// plain http on the loopback interface for a local run's stand-in (the desktop host is built with the same
// setting), and the desktop host may hand the pages another origin only in automation runs, which is accepted
// only as plain http on the loopback interface.

const defaultProviderOrigin = 'https://api.anthropic.com';

/** Drops trailing "/" so that the API path, which starts with "/", joins cleanly. */
function withoutTrailingSlash(url: string): string {
  return url.replace(/\/+$/, '');
}

/** Whether the address is plain http on the loopback interface (the only kind a host may hand over). */
export function isLoopbackHttpOrigin(value: string): boolean {
  let url: URL;
  try {
    url = new URL(value);
  } catch {
    return false;
  }
  return url.protocol === 'http:' && ['127.0.0.1', 'localhost', '[::1]'].includes(url.hostname);
}

/** The origin the host handed over, when it is one the pages may use; empty otherwise. */
export function hostProviderOrigin(value: unknown): string {
  if (typeof value !== 'string') return '';
  const trimmed = value.trim();
  return isLoopbackHttpOrigin(trimmed) ? withoutTrailingSlash(trimmed) : '';
}

/** Whether a build may point the pages at the address: https, or plain http on the loopback interface. */
function isBuildableOrigin(value: string): boolean {
  try {
    return new URL(value).protocol === 'https:' || isLoopbackHttpOrigin(value);
  } catch {
    return false;
  }
}

/** The provider origin of a build: the host's loopback address when given, else the build setting, else the default. */
export function resolveProviderOrigin(hostValue: unknown, buildSetting: string | undefined): string {
  const fromHost = hostProviderOrigin(hostValue);
  if (fromHost !== '') return fromHost;
  const built = (buildSetting ?? '').trim();
  return withoutTrailingSlash(isBuildableOrigin(built) ? built : defaultProviderOrigin);
}

/** The AI provider's API origin the pages use. */
export function aiProviderOrigin(): string {
  const handed: unknown = (globalThis as { __ORVANTELIX_AI_PROVIDER_ORIGIN__?: unknown }).__ORVANTELIX_AI_PROVIDER_ORIGIN__;
  return resolveProviderOrigin(handed, import.meta.env.VITE_AI_PROVIDER_ORIGIN);
}
