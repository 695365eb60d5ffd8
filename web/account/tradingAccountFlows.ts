// The row actions of the trading accounts table without React: refreshing one account from the broker,
// refreshing the list (and finishing a pending sign-in), and reading an account's details. Failures are told
// through `notify` (a toast in the page); what the page should store comes back.
import {
  consoleErrorText,
  isObject,
  loadTradingAccounts,
  setActiveTradingAccount,
  updateTradingAccount,
  useAppStore,
  validateAlpacaApiKey,
  type TradingAccount,
} from '../frame';
import { completePendingOAuthAccount } from './oauthConnection';
import { toastAccountError, withoutSecrets } from './tradingAccountsModel';

export const refreshFailedText = 'Account refresh failed. Please try again.';
export const oauthRefreshUnavailableText =
  'This account uses Alpaca sign-in. Refresh is not available yet for this connection type.';
export const refreshListFailedText = 'Could not refresh accounts.';
export const detailsFailedText = 'Could not load account details.';

export interface AccountCalls {
  storedAccounts(): readonly TradingAccount[];
  loadTradingAccounts: typeof loadTradingAccounts;
  validateAlpacaApiKey: typeof validateAlpacaApiKey;
  updateTradingAccount: typeof updateTradingAccount;
  setActiveTradingAccount: typeof setActiveTradingAccount;
  completePendingOAuthAccount: typeof completePendingOAuthAccount;
  notify(message: unknown, fallback: string): void;
}

// Bound at use, not at load: the modules behind them may load after this one.
export const accountCalls: AccountCalls = {
  storedAccounts: () => useAppStore.getState().accounts,
  loadTradingAccounts: (options) => loadTradingAccounts(options),
  validateAlpacaApiKey: (apiKey, secret) => validateAlpacaApiKey(apiKey, secret),
  updateTradingAccount: (id, changes) => updateTradingAccount(id, changes),
  setActiveTradingAccount: (id) => setActiveTradingAccount(id),
  completePendingOAuthAccount: (options) => completePendingOAuthAccount(options),
  notify: (message, fallback) => toastAccountError(message, fallback),
};

export const reloadAccounts = (calls: AccountCalls = accountCalls) => calls.loadTradingAccounts({ forceReload: true });

/**
 * Reloads the stored list, then finishes a sign-in whose account was not stored yet. A failure is told only
 * while the list is empty (with accounts, the table itself shows the outcome). Returns the list, or null when
 * it could not be read.
 */
export async function refreshAccountList(calls: AccountCalls = accountCalls): Promise<TradingAccount[] | null> {
  let list: TradingAccount[];
  try {
    list = await reloadAccounts(calls);
  } catch {
    return null;
  }
  try {
    const result = await calls.completePendingOAuthAccount({ withRetry: false });
    if (!result.success && list.length === 0) calls.notify(result.error, refreshListFailedText);
  } catch {
    if (list.length === 0) calls.notify(refreshListFailedText, refreshListFailedText);
  }
  return list;
}

/**
 * Validates one stored account's keys again and stores the broker's fields. Only a validation that succeeded
 * is saved: a refused pair keeps the record, and its time, as they were. Returns the new list, or null.
 */
export async function refreshAccount(id: string, calls: AccountCalls = accountCalls): Promise<TradingAccount[] | null> {
  try {
    const record = calls.storedAccounts().find((account) => account.id === id);
    if (!record) {
      calls.notify(refreshFailedText, refreshFailedText);
      return null;
    }
    if (record.alpaca_auth === 'oauth' && !record.apiKey) {
      calls.notify(oauthRefreshUnavailableText, refreshFailedText);
      return null;
    }
    const answer = await calls.validateAlpacaApiKey(record.apiKey, record.secret);
    if (!isObject(answer) || answer.success !== true || !isObject(answer.account)) {
      calls.notify(isObject(answer) ? answer.error : undefined, refreshFailedText);
      return null;
    }
    return await calls.updateTradingAccount(id, { ...record, ...answer.account });
  } catch (error) {
    console.error('Failed to refresh trading account:', consoleErrorText(error));
    calls.notify(consoleErrorText(error), refreshFailedText);
    return null;
  }
}

/** Marks one account active; null when it is no longer stored (the list stays as it is). */
export async function activateAccount(id: string, calls: AccountCalls = accountCalls): Promise<TradingAccount[] | null> {
  try {
    return await calls.setActiveTradingAccount(id);
  } catch {
    return null;
  }
}

/**
 * The broker's details of an API-key account, without secrets; null when they cannot be read (the stored record
 * stays shown). A sign-in account is not asked.
 */
export async function readAccountDetails(record: TradingAccount, calls: AccountCalls = accountCalls): Promise<unknown> {
  if (record.alpaca_auth === 'oauth') return null;
  try {
    const answer = await calls.validateAlpacaApiKey(record.apiKey, record.secret);
    if (isObject(answer) && answer.success === true && isObject(answer.account)) return withoutSecrets(answer.account);
    calls.notify(isObject(answer) ? answer.error : undefined, detailsFailedText);
  } catch {
    calls.notify(detailsFailedText, detailsFailedText);
  }
  return null;
}
