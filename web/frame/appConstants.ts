// Values shared by the whole interface. Addresses come from build settings (see .env.example).

const env = import.meta.env;

/** A build setting, trimmed; empty when it is not given. */
function setting(value: string | undefined): string {
  return (value ?? '').trim();
}

/** Drops trailing "/" so that remote paths, which start with "/", join cleanly. */
function withoutTrailingSlash(url: string): string {
  return url.replace(/\/+$/, '');
}

/**
 * The remote service's base address: the override when one is given, else the default.
 * Both are trimmed; a blank override counts as none.
 */
export function resolveRemoteServerBaseUrl(override: string, defaultUrl: string): string {
  const chosen = override.trim() !== '' ? override : defaultUrl;
  return withoutTrailingSlash(chosen.trim());
}

export const defaultRemoteServerUrl: string = setting(env.VITE_DEFAULT_REMOTE_SERVER_URL) || 'https://api.orvantelix.com';
/**
 * The address the desktop host hands to the pages of a run driven by a WebDriver session (a test run against
 * a local stand-in of the remote service); the host never sets it in a normal start.
 */
function hostRemoteServerUrl(): string {
  const value: unknown = (globalThis as { __ORVANTELIX_REMOTE_SERVER_URL__?: unknown }).__ORVANTELIX_REMOTE_SERVER_URL__;
  return typeof value === 'string' ? value : '';
}

export const remoteServerUrlOverride: string = setting(hostRemoteServerUrl()) || setting(env.VITE_REMOTE_SERVER_URL);
export const remoteServerBaseUrl: string = resolveRemoteServerBaseUrl(remoteServerUrlOverride, defaultRemoteServerUrl);

export const appVersion = '1.1.0';
export const appName = 'Orvantelix';

export const siteUrl: string = setting(env.VITE_SITE_URL) || 'https://orvantelix.com';
export const docsUrl: string = setting(env.VITE_DOCS_URL) || 'https://orvantelix.com/docs/introduction';
export const supportEmail: string = setting(env.VITE_SUPPORT_EMAIL) || 'support@orvantelix.com';
export const feedbackBoardUrl: string = setting(env.VITE_FEEDBACK_BOARD_URL) || 'https://feedback.orvantelix.com';

// Memory monitor thresholds.
export const rssWarnMb = 500;
export const rssDangerMb = 900;
export const heapWarnMb = 2072;
export const heapDangerMb = 4144;
export const chartCacheWarnMb = 8;
export const chartCacheDangerMb = 25;
export const chartCacheBarFullMb = 16;
export const brokerRestLimitPerMinute = 400;
export const brokerRestWarnPct = 70;
export const brokerRestDangerPct = 90;

export const logoLightPath = '/images/orvantelix_o_light.svg';
export const logoDarkPath = '/images/orvantelix_o_dark.svg';

export const deepLinkScheme = 'orvantelix';
export const deepLinkHost = 'app';
