// Any program or page can open a deep link that looks like the broker's sign-in return. A return is acted
// on only while a connection this app started is under way, and only once; its reason is shown as a short
// text inside a fixed one.

import { registerBeforeSignOut } from '../frame';
import { closeOAuthWindowsInShell, oauthFailedText } from './oauthConnection';

/** Where the start of a connection is noted: it must outlive a reload and reach a new tab of the page. */
export const connectionStorageKey = 'orvantelix.alpacaOAuthConnection';
/** A connection not returned after this long is no longer under way (the broker's sign-in has expired). */
export const connectionLifetimeMs = 30 * 60 * 1000;
export const maxReasonChars = 200;

export interface GateStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

function pageStorage(): GateStorage | undefined {
  try {
    return globalThis.localStorage;
  } catch {
    return undefined;
  }
}

// The start kept in memory only when the storage could not take it, so that this page's own return is
// still admitted.
let startedInMemory: number | undefined;

/** Notes that this app has started a broker sign-in; any earlier one is replaced. */
export function beginOAuthConnection(now = Date.now(), storage = pageStorage()): void {
  startedInMemory = undefined;
  try {
    if (storage === undefined) throw new Error('no storage');
    storage.setItem(connectionStorageKey, String(now));
  } catch {
    startedInMemory = now;
  }
}

/** Ends the connection under way (it finished, failed to start, or its return was taken). */
export function endOAuthConnection(storage = pageStorage()): void {
  startedInMemory = undefined;
  try {
    storage?.removeItem(connectionStorageKey);
  } catch {
    // Nothing was stored.
  }
}

function startedAt(storage: GateStorage | undefined): number | undefined {
  if (startedInMemory !== undefined) return startedInMemory;
  try {
    const stored = storage?.getItem(connectionStorageKey);
    const started = stored === null || stored === undefined ? NaN : Number(stored);
    return Number.isFinite(started) ? started : undefined;
  } catch {
    return undefined;
  }
}

export function isOAuthConnectionUnderWay(now = Date.now(), storage = pageStorage()): boolean {
  const started = startedAt(storage);
  return started !== undefined && now >= started && now - started < connectionLifetimeMs;
}

/** True once for a return that arrives while a connection is under way; the connection then ends. */
export function takeOAuthReturn(now = Date.now(), storage = pageStorage()): boolean {
  const underWay = isOAuthConnectionUnderWay(now, storage);
  endOAuthConnection(storage);
  return underWay;
}

// Controls (C0, DEL, C1) and the bidirectional and zero-width formatting characters, which could make the
// reason read as something else.
const hiddenCharacters = /[\u0000-\u001f\u007f-\u009f\u061c\u200b-\u200f\u202a-\u202e\u2060-\u2069\ufeff]/g;

/** The reason as shown: hidden characters taken out, blanks folded, cut at 200 characters. */
export function shortReason(reason: string): string {
  const plain = reason.replace(hiddenCharacters, ' ').replace(/\s+/g, ' ').trim();
  return plain.length > maxReasonChars ? `${plain.slice(0, maxReasonChars)}…` : plain;
}

/** The fixed failure text with the return's reason, when it gives one. */
export function oauthFailureText(reason: string): string {
  const short = shortReason(reason);
  return short === '' || short === oauthFailedText ? oauthFailedText : `${oauthFailedText} ${short}`;
}

/** Sign-out ends a connection under way and closes the sign-in windows, which hold the broker's session. */
export function endConnectionAtSignOut(): Promise<void> {
  endOAuthConnection();
  return closeOAuthWindowsInShell();
}

registerBeforeSignOut(endConnectionAtSignOut);
