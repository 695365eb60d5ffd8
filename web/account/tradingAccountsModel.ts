// What the trading accounts page computes from the stored records: the row order, the mode of an account,
// the texts of the details list, the details without secrets, and the fingerprint the sign-in polls compare.

import {
  friendlyErrorMessage,
  isPaperAccount,
  isRedactedKey,
  toastError,
  type SortDescriptor,
  type TradingAccount,
  isObject,
} from '../frame';

export const initialAccountSort: SortDescriptor = { column: 'account_number', direction: 'ascending' };

/** "PAPER" or "LIVE", as the record's key (or its `alpacaPaper` flag) says. */
export function accountModeLabel(account: TradingAccount): 'PAPER' | 'LIVE' {
  return isPaperAccount(account.apiKey, account) ? 'PAPER' : 'LIVE';
}

function sortValue(account: TradingAccount, column: string): unknown {
  return column === 'mode' ? accountModeLabel(account) : account[column];
}

/**
 * A sorted copy of the list. Only two texts are compared (locale-aware); any other pair compares equal, and
 * the stable sort keeps such rows in their stored order.
 */
export function sortAccounts(accounts: readonly TradingAccount[], sort: SortDescriptor): TradingAccount[] {
  const sign = sort.direction === 'descending' ? -1 : 1;
  return [...accounts].sort((a, b) => {
    const x = sortValue(a, sort.column);
    const y = sortValue(b, sort.column);
    return typeof x === 'string' && typeof y === 'string' ? sign * x.localeCompare(y) : 0;
  });
}

/** One value of the details list as text. */
export function formatDetailValue(value: unknown): string {
  if (value === null || value === undefined) return '—';
  if (typeof value === 'boolean') return value ? 'true' : 'false';
  if (typeof value === 'object') {
    try {
      return JSON.stringify(value, null, 2);
    } catch {
      return String(value);
    }
  }
  return String(value);
}

/**
 * A copy for the details list: without the key pair and without any field whose name marks a secret (at any
 * depth), so that nothing secret reaches the screen whatever the broker or the record holds.
 */
export function withoutSecrets(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(withoutSecrets);
  if (!isObject(value)) return value;
  const out: Record<string, unknown> = {};
  for (const [key, item] of Object.entries(value)) {
    if (key === 'apiKey' || key === 'secret' || isRedactedKey(key)) continue;
    out[key] = withoutSecrets(item);
  }
  return out;
}

const textOrEmpty = (value: unknown) => value ?? '';
const valueOrNull = (value: unknown) => value ?? null;

/**
 * The list reduced to what a change of the stored accounts shows in, in a fixed order, as JSON text. Held in
 * memory only (it holds the key pairs).
 */
export function accountsFingerprint(accounts: readonly TradingAccount[]): string {
  const reduced = accounts.map((account) => ({
    id: valueOrNull(account.id),
    name: textOrEmpty(account.name),
    account_number: textOrEmpty(account.account_number),
    alpaca_auth: textOrEmpty(account.alpaca_auth),
    zv_oauth_link_id: textOrEmpty(account.zv_oauth_link_id),
    apiKey: textOrEmpty(account.apiKey),
    secret: textOrEmpty(account.secret),
    torvane_active: account.torvane_active === true,
    status: textOrEmpty(account.status),
    cash: valueOrNull(account.cash),
    buying_power: valueOrNull(account.buying_power),
  }));
  reduced.sort((a, b) => String(a.id).localeCompare(String(b.id)));
  return JSON.stringify(reduced);
}

/** An error toast of what `friendlyErrorMessage` makes of the value (a failure object gives the fallback). */
export function toastAccountError(value: unknown, fallback = 'Something went wrong.'): void {
  toastError(friendlyErrorMessage(value, { fallback }));
}
