// The per-account sharing record kept under `trading_publish`, the two remote sharing calls and the rule
// that turns the stored slug and address into the public performance link.

import { siteUrl, toIsoDate, useAppStore, type TradingAccount, isObject, isFilledString } from '../frame';
import { notSignedInText, sendNormalised } from './accountService';

export const tradingRoutePrefix = '/api/v1/trading';
export const invalidServerResponseText = 'Invalid server response.';

export type SharingVisibility = 'private' | 'public';

export interface TradingPublish {
  publishing_enabled: boolean;
  visibility: SharingVisibility;
  zv_account_id: string | null;
  public_slug: string | null;
  public_url: string | null;
  last_synced_at: string | null;
  /** The local calendar date of the last successful publish, "YYYY-MM-DD" or empty. */
  last_publish_local_date: string;
  /** The lower-cased e-mail address of the user who switched publishing on; only that user publishes. */
  owner_email: string | null;
}

export interface SharingRequest {
  external_account_id: string;
  publishing_enabled?: boolean;
  visibility?: SharingVisibility;
  name?: string;
  account_size?: number;
  currency?: string;
}

export interface SharingResult {
  success: boolean;
  error?: string;
  status?: number;
  account_id?: unknown;
  external_account_id?: unknown;
  publishing_enabled?: unknown;
  visibility?: unknown;
  public_slug?: unknown;
  public_url?: unknown;
  last_synced_at?: unknown;
}

const answerFields = [
  'account_id',
  'external_account_id',
  'publishing_enabled',
  'visibility',
  'public_slug',
  'public_url',
  'last_synced_at',
] as const;

const textOrNull = (value: unknown): string | null => (typeof value === 'string' ? value : null);

export function defaultTradingPublish(): TradingPublish {
  return {
    publishing_enabled: false,
    visibility: 'private',
    zv_account_id: null,
    public_slug: null,
    public_url: null,
    last_synced_at: null,
    last_publish_local_date: '',
    owner_email: null,
  };
}

/** Reads a stored value; anything missing or malformed takes its default. */
export function normalizeTradingPublish(stored: unknown): TradingPublish {
  if (!isObject(stored)) return defaultTradingPublish();
  const owner = textOrNull(stored.owner_email);
  return {
    publishing_enabled: stored.publishing_enabled === true,
    visibility: stored.visibility === 'public' ? 'public' : 'private',
    zv_account_id: textOrNull(stored.zv_account_id),
    public_slug: textOrNull(stored.public_slug),
    public_url: textOrNull(stored.public_url),
    last_synced_at: textOrNull(stored.last_synced_at),
    last_publish_local_date: toIsoDate(stored.last_publish_local_date),
    owner_email: owner === null || owner.trim() === '' ? null : owner.trim().toLowerCase(),
  };
}

export function readTradingPublish(account: Pick<TradingAccount, 'trading_publish'> | null | undefined) {
  return normalizeTradingPublish(account?.trading_publish);
}

export function mergeSharingAnswer(
  record: TradingPublish,
  answer: SharingResult,
  options: { last_publish_local_date?: string } = {},
): TradingPublish {
  const merged = { ...record };
  if (answer.account_id !== undefined && answer.account_id !== null) merged.zv_account_id = String(answer.account_id);
  if (typeof answer.publishing_enabled === 'boolean') merged.publishing_enabled = answer.publishing_enabled;
  if (answer.visibility === 'public' || answer.visibility === 'private') merged.visibility = answer.visibility;
  for (const key of ['public_slug', 'public_url', 'last_synced_at'] as const) {
    const value = answer[key];
    if (typeof value === 'string' || value === null) merged[key] = value;
  }
  const date = options.last_publish_local_date;
  if (date !== undefined && date !== '') merged.last_publish_local_date = toIsoDate(date);
  return merged;
}

const twoDigits = (value: number) => String(value).padStart(2, '0');

/** Today's date on the local calendar as "YYYY-MM-DD". */
export function localDateStamp(now: Date = new Date()): string {
  return `${String(now.getFullYear()).padStart(4, '0')}-${twoDigits(now.getMonth() + 1)}-${twoDigits(now.getDate())}`;
}

export function isPublishDue(record: TradingPublish, stamp: string = localDateStamp()): boolean {
  return record.publishing_enabled && record.last_publish_local_date !== stamp;
}

export function hasPublishCredentials(account: Partial<TradingAccount>): boolean {
  if (!isFilledString(account.id)) return false;
  if (isFilledString(account.apiKey) && isFilledString(account.secret)) return true;
  return account.alpaca_auth === 'oauth' && isFilledString(account.zv_oauth_link_id);
}

/** The account's size: the first present of equity, portfolio value and cash, when it reads as a number. */
export function accountSizeOf(account: Partial<TradingAccount>): number | undefined {
  for (const key of ['equity', 'portfolio_value', 'cash']) {
    const value = account[key];
    if (value === undefined || value === null) continue;
    const size = Number.parseFloat(String(value));
    return Number.isFinite(size) ? size : undefined;
  }
  return undefined;
}

function segmentAfter(url: string, marker: string): string | undefined {
  const at = url.indexOf(marker);
  if (at < 0) return undefined;
  const segment = /^[^/?#]*/.exec(url.slice(at + marker.length))?.[0] ?? '';
  return segment === '' ? undefined : segment;
}

export function publicSlugOf(slug: unknown, url: unknown): string | undefined {
  if (typeof slug === 'string' && slug.trim() !== '') return slug.trim();
  if (typeof url !== 'string' || url.trim() === '') return undefined;
  const text = url.trim();
  return segmentAfter(text, '/performance/') ?? segmentAfter(text, '/trading/public/');
}

function httpOrigin(url: string): string | undefined {
  try {
    const parsed = new URL(url);
    return parsed.protocol === 'http:' || parsed.protocol === 'https:' ? parsed.origin : undefined;
  } catch {
    return undefined;
  }
}

/** The public link: an address on the product site as it is, else the site's page of the slug. */
export function publicPerformanceUrl(
  { public_slug, public_url }: { public_slug?: unknown; public_url?: unknown },
  site: string = siteUrl,
): string | undefined {
  if (typeof public_url === 'string') {
    const url = public_url.trim();
    const origin = httpOrigin(url);
    if (origin !== undefined && origin === httpOrigin(site)) return url;
  }
  const slug = publicSlugOf(public_slug, public_url);
  if (slug === undefined) return undefined;
  return `${site.replace(/\/+$/, '')}/performance/${encodeURIComponent(slug)}`;
}

async function sendSharingCall(operation: string, route: string, method: string, body: unknown) {
  const user = useAppStore.getState().user;
  if (!user || typeof user.token !== 'string' || user.token === '') {
    return { success: false, error: notSignedInText, status: 401 } satisfies SharingResult;
  }
  const sent = await sendNormalised({
    operation,
    route,
    method,
    body,
    auth: true,
    withStatus: true,
    prefix: tradingRoutePrefix,
  });
  if (!sent.ok) return sent.result as SharingResult;
  if (!isObject(sent.data)) return { success: false, error: invalidServerResponseText } satisfies SharingResult;
  const result: SharingResult = { success: true };
  for (const key of answerFields) result[key] = sent.data[key] ?? null;
  return result;
}

/** Changes the sharing settings of one account; never rejects. */
export function patchSharing(request: SharingRequest): Promise<SharingResult> {
  return sendSharingCall('zv.trading.patchSharing', '/sharing', 'PATCH', request);
}

/** Sends one publish payload; never rejects. */
export function postPublish(payload: unknown): Promise<SharingResult> {
  return sendSharingCall('zv.trading.postPublish', '/publish', 'POST', payload);
}
