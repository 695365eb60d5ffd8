// Deep links of the "orvantelix" scheme: building them for outside parties, and turning a received one
// into a safe route of the interface.

import { deepLinkHost, deepLinkScheme } from '../appConstants';

/** The first path segments a deep link may open; "/" (the dashboard) is allowed as well. */
export const deepLinkRoots: readonly string[] = ['account', 'trade', 'settings', 'support', 'notifications', 'orvan-telix'];

export const defaultDeepLinkPath = '/account';

/** The detail of the window event announced for every accepted deep link. */
export interface DeepLinkDetail {
  raw: string;
  pathname: string;
  search: string;
}

export const deepLinkWindowEvent = 'vaskeldor:deeplink';

/**
 * "orvantelix://app/open?" followed by the parameters in query encoding; `next` = "/account" is appended
 * after the given parameters when they do not name it.
 */
export function buildDeepLinkUrl(params: Record<string, string> = {}): string {
  const query = new URLSearchParams();
  for (const [name, value] of Object.entries(params)) query.append(name, String(value));
  if (!Object.prototype.hasOwnProperty.call(params, 'next')) query.append('next', defaultDeepLinkPath);
  return `${deepLinkScheme}://${deepLinkHost}/open?${query.toString()}`;
}

function decodedOnce(segment: string): string | undefined {
  try {
    return decodeURIComponent(segment);
  } catch {
    return undefined;
  }
}

/**
 * True for a segment that is, or decodes once to, "." or ".." (in any case of its escapes). The router
 * and the web view resolve such segments, so a link could climb out of the root it names; a segment
 * that does not decode is refused as well.
 */
function isDotSegment(segment: string): boolean {
  const decoded = decodedOnce(segment);
  if (decoded === undefined) return true;
  return [segment, decoded].some((form) => form === '.' || form === '..');
}

// C0 controls and DEL: the URL parser drops TAB, LF and CR from a path, so ".<TAB>." would become ".."
// after every check had passed.
const controlCharacter = /[\u0000-\u001f\u007f]/;

function hasControl(text: string): boolean {
  return controlCharacter.test(text) || controlCharacter.test(decodedOnce(text) ?? '');
}

const normalisingBase = 'http://deep-link.invalid';

/**
 * The path as the web view will hold it once pushed (separators, dot segments and dropped characters
 * resolved), or undefined when it would leave the page's origin.
 */
function normalisedPath(text: string): string | undefined {
  try {
    const url = new URL(text, normalisingBase);
    return url.origin === new URL(normalisingBase).origin ? url.pathname : undefined;
  } catch {
    return undefined;
  }
}

/**
 * The route path for a `next` value: an allowed absolute path as it stands, else "/account". A path with
 * a control character or a dot segment (backslashes counting as separators) is refused, and so is one
 * that the URL parser would change into another path; the root is checked on the path as it will be
 * pushed.
 */
export function safeDeepLinkPath(value: unknown): string {
  const raw = String(value ?? '').split('?', 1)[0]!;
  if (hasControl(raw)) return defaultDeepLinkPath;
  const text = raw.trim();
  if (text === '') return defaultDeepLinkPath;
  if (!text.startsWith('/') || text.startsWith('//')) return defaultDeepLinkPath;
  if (text === '/') return '/';
  if (text.split(/[/\\]/).some(isDotSegment)) return defaultDeepLinkPath;
  const normalised = normalisedPath(text);
  if (normalised === undefined) return defaultDeepLinkPath;
  // Only percent-encoding may differ between the text and the path the web view holds.
  if (decodedOnce(normalised) !== decodedOnce(text.replace(/\\/g, '/'))) return defaultDeepLinkPath;
  const first = normalised.split('/').find((segment) => segment !== '');
  const root = first === undefined ? undefined : decodedOnce(first);
  return root !== undefined && deepLinkRoots.includes(root) ? text : defaultDeepLinkPath;
}

/** `pathname` and `search` of an accepted deep link, or undefined for any other URL. */
export function parseDeepLink(raw: string): { pathname: string; search: string } | undefined {
  let url: URL;
  try {
    url = new URL(raw);
  } catch {
    return undefined;
  }
  if (url.protocol !== `${deepLinkScheme}:`) return undefined;
  if (url.host !== deepLinkHost) return undefined;
  const path = url.pathname.startsWith('/') ? url.pathname.slice(1) : url.pathname;
  if (path !== 'open') return undefined;

  const next = url.searchParams.get('next');
  // Names in the order of first appearance; a repeated name keeps its last value.
  const passed = new Map<string, string>();
  for (const [name, value] of url.searchParams) {
    if (name !== 'next') passed.set(name, value);
  }
  const query = new URLSearchParams([...passed]).toString();
  return {
    pathname: safeDeepLinkPath(next === null || next === '' ? defaultDeepLinkPath : next),
    search: query === '' ? '' : `?${query}`,
  };
}

// ---- The handled-URL memory, shared with the broker OAuth start ----

let lastHandledOAuthLink = '';

/** True when the URL is a non-empty text equal to the last handled deep link. */
export function isHandledOAuthLink(url: unknown): boolean {
  return typeof url === 'string' && url !== '' && url === lastHandledOAuthLink;
}

/** Remembers a non-empty URL as the last handled one. */
export function markHandledOAuthLink(url: unknown): void {
  if (typeof url === 'string' && url !== '') lastHandledOAuthLink = url;
}

/** Forgets the last handled URL (a new broker OAuth start does this). */
export function clearHandledOAuthLink(): void {
  lastHandledOAuthLink = '';
}

// ---- Handling received URLs ----

export interface DeepLinkTarget {
  /** The current location: path followed by query. */
  location(): string;
  navigate(to: string, options: { replace: boolean }): void;
  announce(detail: DeepLinkDetail): void;
}

/**
 * Handles a list of received URLs in order: each accepted one not handled just before is announced, then
 * opened (or, when it names the current location, opened again in place only for a broker OAuth return),
 * and remembered as handled.
 */
export function handleDeepLinkUrls(urls: unknown, target: DeepLinkTarget): void {
  if (!Array.isArray(urls)) return;
  let current = target.location();
  for (const raw of urls) {
    if (typeof raw !== 'string' || raw === '' || isHandledOAuthLink(raw)) continue;
    const link = parseDeepLink(raw);
    if (link === undefined) continue;
    target.announce({ raw, pathname: link.pathname, search: link.search });
    const to = link.pathname + link.search;
    if (to === current) {
      if (link.search.includes('alpaca_oauth')) target.navigate(to, { replace: true });
    } else {
      target.navigate(to, { replace: false });
      current = to;
    }
    markHandledOAuthLink(raw);
  }
}
