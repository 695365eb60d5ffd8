// The software-update feed of the remote service: reading it, ordering releases, finding a release that
// must be installed, and the dates behind the unread mark.

import { builtInReleaseNotes } from './builtInReleaseNotes';
import { isObject } from '../jsonShape';

/** One release. */
export interface SoftwareUpdate {
  version: string;
  date: string;
  description: string;
  download_url: string;
  release_notes: string;
  mandatory: boolean;
}

/** The result of one read of the feed. */
export interface SoftwareUpdatesFetchResult {
  networkOk: boolean;
  apiSuccess: boolean;
  serverMessage: string;
  updatesFromServer: SoftwareUpdate[];
  displayUpdates: SoftwareUpdate[];
  mandatoryUpdate: SoftwareUpdate | null;
  usedBundledFallback: boolean;
}

export interface SoftwareUpdatesState extends SoftwareUpdatesFetchResult {
  loading: boolean;
}

export const initialSoftwareUpdatesState: SoftwareUpdatesState = {
  loading: true,
  networkOk: false,
  apiSuccess: false,
  serverMessage: '',
  updatesFromServer: [],
  displayUpdates: [],
  mandatoryUpdate: null,
  usedBundledFallback: false,
};

export const softwareUpdatesPath = '/api/v1/misc/software_updates';
export const lastSeenReleaseKey = 'software_updates_last_seen_latest_release_date';
export const softwareUpdatesOperation = 'zv.softwareUpdates.fetch';

function trimmedText(value: unknown): string {
  return value === undefined || value === null ? '' : String(value).trim();
}

/** A release from one item of the feed; anything but an object gives empty texts and no obligation. */
export function normalizeUpdateEntry(value: unknown): SoftwareUpdate {
  const item = isObject(value) ? value : {};
  return {
    version: trimmedText(item.version),
    date: trimmedText(item.date),
    description: trimmedText(item.description),
    download_url: trimmedText(item.download_url),
    release_notes: trimmedText(item.release_notes),
    mandatory: Boolean(item.mandatory),
  };
}

function versionParts(value: unknown): number[] {
  return trimmedText(value)
    .split('.')
    .map((part) => {
      const digits = /^\d+/.exec(part);
      return digits ? Number.parseInt(digits[0], 10) : 0;
    });
}

/** 1 when a is the higher version, -1 when b is, 0 when they are equal (1.1 equals 1.1.0). */
export function compareVersions(a: unknown, b: unknown): 1 | -1 | 0 {
  const left = versionParts(a);
  const right = versionParts(b);
  for (let i = 0; i < Math.max(left.length, right.length); i += 1) {
    const x = left[i] ?? 0;
    const y = right[i] ?? 0;
    if (x !== y) return x > y ? 1 : -1;
  }
  return 0;
}

/** The time of a date text, or undefined when it is no text or no date. */
function parseDate(value: unknown): number | undefined {
  if (typeof value !== 'string') return undefined;
  const text = value.trim();
  if (text === '') return undefined;
  const time = Date.parse(text);
  return Number.isNaN(time) ? undefined : time;
}

/** Newest date first; where a date is missing, unreadable or equal, the higher version first. */
export function sortUpdates(list: readonly SoftwareUpdate[]): SoftwareUpdate[] {
  return [...list].sort((a, b) => {
    const da = parseDate(a.date);
    const db = parseDate(b.date);
    if (da !== undefined && db !== undefined && da !== db) return db - da;
    return compareVersions(b.version, a.version);
  });
}

/** The mandatory release with the highest version above the running one (the earlier one on a tie). */
export function findMandatoryUpdate(list: readonly SoftwareUpdate[], appVersion: string): SoftwareUpdate | null {
  let found: SoftwareUpdate | null = null;
  for (const update of list) {
    if (!update.mandatory || compareVersions(update.version, appVersion) !== 1) continue;
    if (found === null || compareVersions(update.version, found.version) === 1) found = update;
  }
  return found;
}

/** The UTC calendar day of a date text as "YYYY-MM-DD"; empty for anything else. */
export function toIsoDate(value: unknown): string {
  const time = parseDate(value);
  return time === undefined ? '' : new Date(time).toISOString().slice(0, 10);
}

/** The newest date among the releases as "YYYY-MM-DD", or undefined when none has one. */
export function latestReleaseDate(list: unknown): string | undefined {
  if (!Array.isArray(list) || list.length === 0) return undefined;
  let latest: number | undefined;
  for (const entry of list) {
    const time = parseDate(isObject(entry) ? entry.date : undefined);
    if (time !== undefined && (latest === undefined || time > latest)) latest = time;
  }
  return latest === undefined ? undefined : new Date(latest).toISOString().slice(0, 10);
}

/** True when the list has a release dated after the last seen date (or nothing has been seen yet). */
export function hasUnreadUpdates(list: unknown, lastSeen: unknown): boolean {
  const latest = latestReleaseDate(list);
  if (latest === undefined) return false;
  const seen = toIsoDate(lastSeen);
  return seen === '' || latest > seen;
}

// ---- Reading the feed ----

/** What the feed reader needs of the remote-service client's answer. */
export interface RemoteAnswer {
  res: { ok: boolean; status: number };
  data: unknown;
  text: string;
  failure: { message: string } | null;
}

export type RemoteFetchFn = (
  operation: string,
  route: string,
  init: RequestInit,
  options: { auth?: boolean; logFailure?: boolean },
) => Promise<RemoteAnswer>;

function fallback(networkOk: boolean, serverMessage: string): SoftwareUpdatesFetchResult {
  return {
    networkOk,
    apiSuccess: false,
    serverMessage,
    updatesFromServer: [],
    displayUpdates: builtInReleaseNotes,
    mandatoryUpdate: null,
    usedBundledFallback: true,
  };
}

function feedItems(data: unknown): unknown[] {
  if (Array.isArray(data)) return data;
  if (isObject(data) && Array.isArray(data.updates)) return data.updates;
  return [];
}

/** One read of the update feed; every failure ends in the built-in list. Never rejects. */
export async function fetchSoftwareUpdates(
  remoteFetch: RemoteFetchFn,
  appVersion: string,
): Promise<SoftwareUpdatesFetchResult> {
  let answer: RemoteAnswer;
  try {
    answer = await remoteFetch(
      softwareUpdatesOperation,
      softwareUpdatesPath,
      { method: 'GET', headers: { Accept: 'application/json' } },
      {},
    );
  } catch (error) {
    const message = error instanceof Error && error.message !== '' ? error.message : 'Could not load updates.';
    return fallback(false, message);
  }
  if (!answer.res.ok || answer.failure !== null) {
    return fallback(false, answer.failure?.message || `Could not load updates (HTTP ${answer.res.status}).`);
  }
  const body = answer.text.trim();
  const parsed = !(typeof answer.data === 'string' && answer.data === answer.text);
  if (body !== '' && !parsed && !body.startsWith('{') && !body.startsWith('[')) {
    return fallback(true, 'Update server returned invalid JSON.');
  }
  const data = parsed ? answer.data : undefined;
  const updates = sortUpdates(
    feedItems(data)
      .map(normalizeUpdateEntry)
      .filter((update) => update.version !== ''),
  );
  return {
    networkOk: true,
    apiSuccess: true,
    serverMessage: isObject(data) && typeof data.message === 'string' ? data.message : '',
    updatesFromServer: updates,
    displayUpdates: updates,
    mandatoryUpdate: findMandatoryUpdate(updates, appVersion),
    usedBundledFallback: false,
  };
}
