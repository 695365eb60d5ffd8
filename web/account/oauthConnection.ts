// The broker OAuth connection outside its components: the sign-in window (label, options, its own browsing
// data), closing such windows, the return address, picking up the pending account and storing it, and
// reading the result flag of a return.

import {
  ackPendingOAuthAccount,
  addTradingAccount,
  buildDeepLinkUrl,
  closeWindow,
  consoleErrorText,
  createWebviewWindow,
  fetchPendingOAuthAccount,
  getAllWindows,
  isInsideShell,
  loadTradingAccounts,
  openExternalUrl,
  useAppStore,
  type AddAccountDetails,
  type PendingOAuthAccount,
  type TradingAccount,
  type WebviewWindowOptions,
  isObject,
} from '../frame';
import { accountsFingerprint } from './tradingAccountsModel';

export const oauthWindowLabelPrefix = 'alpaca-oauth-';
/** The folder, among the windows' browsing data, under which each sign-in window has its own. */
export const oauthDataFolder = 'alpaca-oauth';
/** Between closing the old sign-in windows and opening the new one. */
export const oauthReopenDelayMs = 220;

export const oauthEnvironments = [
  { id: 'paper', label: 'Paper only' },
  { id: 'live', label: 'Live only' },
] as const;
export type OAuthEnvironment = (typeof oauthEnvironments)[number]['id'];

export function newOAuthWindowLabel(now: number = Date.now()): string {
  return `${oauthWindowLabelPrefix}${now}`;
}

export const oauthWindowOptions = {
  title: 'Alpaca — connect account',
  width: 1024,
  height: 880,
  minWidth: 520,
  minHeight: 620,
  center: true,
  resizable: true,
  maximizable: true,
  minimizable: true,
  closable: true,
  decorations: true,
  focus: true,
} as const satisfies Omit<WebviewWindowOptions, 'url'>;

export type RandomBytes = (count: number) => Uint8Array;
const strongRandomBytes: RandomBytes = (count) => crypto.getRandomValues(new Uint8Array(count));

/** A data folder of the window's own (so no earlier sign-in reaches it) and a random data-store id. */
export function oauthWindowDataStore(label: string, randomBytes: RandomBytes = strongRandomBytes) {
  return { dataDirectory: `${oauthDataFolder}/${label}`, dataStoreIdentifier: Array.from(randomBytes(16)) };
}

export function oauthWindowConfig(url: string, label: string, randomBytes?: RandomBytes): WebviewWindowOptions {
  return { url, ...oauthWindowOptions, ...oauthWindowDataStore(label, randomBytes) };
}

/** What the window functions use of the shell; replaced in tests. */
export interface OAuthWindowDeps {
  insideShell(): boolean;
  openExternal(url: string): Promise<void>;
  getAllWindows(): Promise<string[]>;
  closeWindow(label: string): Promise<void>;
  createWindow(label: string, options: WebviewWindowOptions): Promise<void>;
  sleep(ms: number): Promise<void>;
  now(): number;
}

export const shellWindowDeps: OAuthWindowDeps = {
  insideShell: isInsideShell,
  openExternal: openExternalUrl,
  getAllWindows,
  closeWindow,
  createWindow: createWebviewWindow,
  sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
  now: () => Date.now(),
};

/** Closes every sign-in window; a window that will not close is skipped, a failed listing goes to the caller. */
export async function closeOAuthWindows(deps: OAuthWindowDeps = shellWindowDeps): Promise<void> {
  for (const label of await deps.getAllWindows()) {
    if (!label.startsWith(oauthWindowLabelPrefix)) continue;
    await deps.closeWindow(label).catch(() => undefined);
  }
}

/** `closeOAuthWindows` inside the desktop shell, nothing outside it; callers do not wait for it. */
export function closeOAuthWindowsInShell(deps: OAuthWindowDeps = shellWindowDeps): Promise<void> {
  if (!deps.insideShell()) return Promise.resolve();
  return closeOAuthWindows(deps).catch(() => undefined);
}

/**
 * Opens the authorize address in a sign-in window of its own (after closing the earlier ones), or in the
 * system browser outside the shell and whenever the window cannot be made.
 */
export async function openOAuthWindow(url: string, deps: OAuthWindowDeps = shellWindowDeps): Promise<void> {
  if (!deps.insideShell()) {
    await deps.openExternal(url);
    return;
  }
  try {
    await closeOAuthWindows(deps);
    await deps.sleep(oauthReopenDelayMs);
    const label = newOAuthWindowLabel(deps.now());
    await deps.createWindow(label, oauthWindowConfig(url, label));
  } catch (error) {
    console.warn('OAuth in-app window unavailable, using browser:', consoleErrorText(error));
    await deps.openExternal(url);
  }
}

/** A new window (new label, empty data folder) on the same address: "Reset sign-in". */
export function reopenOAuthWindow(url: string, deps: OAuthWindowDeps = shellWindowDeps): Promise<void> {
  return openOAuthWindow(url, deps);
}

/** Where the remote service sends the user back: the deep link inside the shell, the page itself outside. */
export function oauthReturnUrl(insideShell: boolean = isInsideShell(), origin = window.location.origin): string {
  return insideShell ? buildDeepLinkUrl({ next: '/account' }) : `${origin}/account`;
}

// ---- Completing a connection ----

export const pendingAttemptLimitMs = 8000;
export const pendingAttemptsWithRetry = 6;
export const pendingPauseMs = 900;
export const pendingTimedOutText = 'OAuth pending-account timed out.';
export const pendingMissingText = 'Could not finish Alpaca sign-in. Try connecting again.';

export type CompletionResult = { success: true } | { success: false; error: string };

export interface PendingAccountDeps {
  fetchPending(): Promise<PendingOAuthAccount>;
  ack(): Promise<void>;
  load(options: { forceReload: boolean }): Promise<TradingAccount[]>;
  add(account: Record<string, unknown>, details: AddAccountDetails): Promise<TradingAccount[]>;
  setAccounts(accounts: TradingAccount[]): void;
}

export const storedAccountDeps: PendingAccountDeps = {
  fetchPending: fetchPendingOAuthAccount,
  ack: ackPendingOAuthAccount,
  load: loadTradingAccounts,
  add: addTradingAccount,
  setAccounts: (accounts) => useAppStore.getState().setAccounts(accounts),
};

const firstText = (...values: unknown[]): string | undefined =>
  values.find((value): value is string => typeof value === 'string' && value.trim() !== '');

/** The settings a pending account is stored with. */
export function pendingAccountSettings(pending: PendingOAuthAccount, account: Record<string, unknown>): AddAccountDetails {
  const linkId = firstText(pending.link_id, pending.linkId);
  return {
    name: firstText(pending.connection_label, pending.connectionLabel, account.account_number) ?? 'Alpaca',
    apiKey: firstText(pending.api_key, pending.apiKey) ?? '',
    secret: firstText(pending.secret, pending.apiSecret) ?? '',
    alpacaAuth: 'oauth',
    ...(linkId ? { zvOauthLinkId: linkId } : {}),
  };
}

/** One ask for the pending account, lost to a timer of 8 s; the answer of a lost race is dropped. */
function attempt(deps: PendingAccountDeps): Promise<PendingOAuthAccount> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error(pendingTimedOutText)), pendingAttemptLimitMs);
  });
  return Promise.race([deps.fetchPending(), limit]).finally(() => clearTimeout(timer));
}

function hasAccount(answer: PendingOAuthAccount | undefined): answer is PendingOAuthAccount & { account: object } {
  return answer?.success === true && isObject(answer.account);
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/**
 * Picks up the account the sign-in connected and stores it once: asks up to 6 times (900 ms apart) with
 * retry, once without; a rejected ask ends the run with that rejection. An account whose id is already
 * stored (of either kind) is left as it is; "already exists" from the store counts as stored. Either way
 * the list goes into the store and the pending account is acknowledged without waiting.
 */
export async function completePendingOAuthAccount(
  { withRetry = true }: { withRetry?: boolean } = {},
  deps: PendingAccountDeps = storedAccountDeps,
): Promise<CompletionResult> {
  const attempts = withRetry ? pendingAttemptsWithRetry : 1;
  let answer: PendingOAuthAccount | undefined;
  for (let i = 0; i < attempts; i++) {
    answer = await attempt(deps);
    if (hasAccount(answer)) break;
    if (i < attempts - 1) await new Promise((resolve) => setTimeout(resolve, pendingPauseMs));
  }
  if (!hasAccount(answer)) return { success: false, error: firstText(answer?.error) ?? pendingMissingText };

  const account = answer.account as Record<string, unknown>;
  const acknowledge = () => void deps.ack().catch(() => undefined);
  const takeStored = async () => {
    deps.setAccounts(await deps.load({ forceReload: true }));
    acknowledge();
    return { success: true } as const;
  };

  const stored = await deps.load({ forceReload: true });
  if (stored.some((record) => record.id === account.id)) {
    deps.setAccounts(stored);
    acknowledge();
    return { success: true };
  }
  try {
    deps.setAccounts(await deps.add(account, pendingAccountSettings(answer, account)));
  } catch (error) {
    if (/already exists/i.test(messageOf(error))) return takeStored();
    throw error;
  }
  acknowledge();
  return { success: true };
}

// ---- The return from the broker ----

export const oauthQueryKey = 'alpaca_oauth';
export const oauthReasonKey = 'alpaca_oauth_reason';
export const oauthFailedText = 'Alpaca OAuth failed.';

export type OAuthReturn = { result: 'success' } | { result: 'error'; reason: string } | null;

/** The result a return carries in the page's query; the reason decoded once more (kept when it does not decode). */
export function readOAuthReturn(search: string): OAuthReturn {
  const query = new URLSearchParams(search);
  const flag = query.get(oauthQueryKey);
  if (flag === 'success') return { result: 'success' };
  if (flag !== 'error') return null;
  // Decoded once, by the query: a reason is never decoded again into something else.
  return { result: 'error', reason: query.get(oauthReasonKey) || oauthFailedText };
}

/** The query without the return's keys, as "?…" or an empty text. */
export function withoutOAuthReturn(search: string): string {
  const query = new URLSearchParams(search);
  query.delete(oauthQueryKey);
  query.delete(oauthReasonKey);
  const rest = query.toString();
  return rest === '' ? '' : `?${rest}`;
}

// ---- The dialog-open poll ----

/**
 * Watches the stored list while the connect dialog is open: a change that the flow did not make itself hands
 * the new list on. The flow's own removal of OAuth accounts is not such a change: nothing is compared while a
 * start runs, and the snapshot is taken again once the removal is stored (a tick that began before that
 * drops its answer).
 */
export class DialogOpenPoll {
  private snapshot = '';
  private generation = 0;
  private busy = false;

  constructor(
    private readonly load: () => Promise<TradingAccount[]>,
    private readonly onChange: (accounts: TradingAccount[]) => void,
  ) {}

  /** The dialog opened (or the flow stored a list of its own): the list to compare with from now on. */
  snapshotOf(accounts: readonly TradingAccount[]): void {
    this.snapshot = accountsFingerprint(accounts);
    this.generation += 1;
  }

  close(): void {
    this.snapshot = '';
    this.generation += 1;
  }

  setBusy(busy: boolean): void {
    this.busy = busy;
  }

  async tick(): Promise<void> {
    if (this.busy) return;
    const seen = this.generation;
    let accounts: TradingAccount[];
    try {
      accounts = await this.load();
    } catch {
      return;
    }
    if (this.busy || seen !== this.generation) return;
    if (accountsFingerprint(accounts) !== this.snapshot) this.onChange(accounts);
  }
}
