// The background publisher: once per local date, each opted-in account's balances, open positions and
// closed trades go to the remote service. Nothing of it is shown; failures are console warnings only.

import {
  consoleErrorText,
  fetchDashboardOverviewOAuth,
  fetchOpenOrders,
  fetchOpenOrdersOAuth,
  fetchOrderHistory,
  fetchOrderHistoryOAuth,
  isPaperAccount,
  loadTradingAccounts,
  resolveBrokerAuth,
  updateTradingAccount,
  useAppStore,
  validateAlpacaApiKey,
  type BrokerAuth,
  type ProxyAnswer,
  type TradingAccount,
  isObject,
  isFilledString,
} from '../frame';
import {
  closedTradesAfter,
  matchClosedTrades,
  openTradeFromPosition,
  type PublishClosedTrade,
  type PublishOpenTrade,
} from './publishMatching';
import {
  accountSizeOf,
  hasPublishCredentials,
  isPublishDue,
  localDateStamp,
  mergeSharingAnswer,
  postPublish,
  readTradingPublish,
  type TradingPublish,
} from './tradingPublish';

export const publishPeriodMs = 1_800_000;
export const historyPageLimit = 100;
export const historyMaxPages = 20;

export const balancesUnavailableText = 'Could not fetch account balances.';
export const missingCredentialsText = 'Missing Alpaca credentials.';
export const accountUnvalidatedText = 'Could not validate Alpaca account.';
export const positionsUnavailableText = 'Could not fetch open positions.';
export const historyUnavailableText = 'Could not fetch order history.';
export const publishingOffText = 'Publishing is not enabled for this account.';
export const publishFailedText = 'Publish failed.';

export interface PublishPayload {
  external_account_id: string;
  name?: string;
  account_size?: number;
  currency: string;
  balance: number;
  equity: number;
  recorded_at: string;
  open_trades: PublishOpenTrade[];
  closed_trades: PublishClosedTrade[];
  equity_snapshot: { equity: number; balance: number; recorded_at: string };
}

export interface PublishResult {
  success: boolean;
  error?: string;
  status?: number;
}

export interface PublishBalances {
  cash: number;
  equity: number;
  currency: string;
  account: Record<string, unknown>;
}

/** A number read from text or number; undefined when it is no finite number. */
function numeric(value: unknown): number | undefined {
  const number = typeof value === 'number' ? value : typeof value === 'string' ? Number.parseFloat(value) : NaN;
  return Number.isFinite(number) ? number : undefined;
}

const failureOf = (answer: ProxyAnswer, fallback: string) =>
  new Error(isFilledString(answer.error) ? answer.error : fallback);

/** The key pair of a key-pair account, or a failure when either half is missing. */
function keyPairOf(account: TradingAccount): { apiKey: string; secret: string } {
  if (!isFilledString(account.apiKey) || !isFilledString(account.secret)) throw new Error(missingCredentialsText);
  return { apiKey: account.apiKey, secret: account.secret };
}

function oauthToken(auth: BrokerAuth): string {
  return auth.oauthToken ?? '';
}

export async function fetchPublishBalances(account: TradingAccount): Promise<PublishBalances> {
  const auth = await resolveBrokerAuth(account);
  let broker: unknown;
  if (auth.mode === 'oauth') {
    const answer = await fetchDashboardOverviewOAuth(oauthToken(auth), auth.paper);
    if (answer.success !== true || !isObject(answer.account)) throw failureOf(answer, balancesUnavailableText);
    broker = answer.account;
  } else {
    const { apiKey, secret } = keyPairOf(account);
    const answer = await validateAlpacaApiKey(apiKey, secret);
    if (!isObject(answer.account)) throw failureOf(answer, accountUnvalidatedText);
    broker = answer.account;
  }
  const brokerAccount = broker as Record<string, unknown>;
  // Zeros are never published in place of balances the broker did not give.
  const cash = numeric(brokerAccount.cash);
  const equity = numeric(brokerAccount.equity) ?? numeric(brokerAccount.portfolio_value);
  if (cash === undefined || equity === undefined) throw new Error(balancesUnavailableText);
  const currency = [brokerAccount.currency, account.currency].find(isFilledString) ?? 'USD';
  return { cash, equity, currency, account: brokerAccount };
}

export async function fetchPublishPositions(account: TradingAccount): Promise<unknown[]> {
  const auth = await resolveBrokerAuth(account);
  let answer: ProxyAnswer;
  if (auth.mode === 'oauth') {
    answer = await fetchOpenOrdersOAuth(oauthToken(auth), { paper: auth.paper });
  } else {
    const { apiKey, secret } = keyPairOf(account);
    answer = await fetchOpenOrders(apiKey, secret, { paper: isPaperAccount(apiKey, account) });
  }
  if (answer.success !== true) throw failureOf(answer, positionsUnavailableText);
  return Array.isArray(answer.positions) ? answer.positions : [];
}

export async function fetchPublishOrderHistory(account: TradingAccount): Promise<unknown[]> {
  const auth = await resolveBrokerAuth(account);
  const keys = auth.mode === 'oauth' ? undefined : keyPairOf(account);
  const orders: unknown[] = [];
  for (let page = 1; page <= historyMaxPages; page += 1) {
    const answer = keys
      ? await fetchOrderHistory(keys.apiKey, keys.secret, {
          page,
          limit: historyPageLimit,
          paper: isPaperAccount(keys.apiKey, account),
        })
      : await fetchOrderHistoryOAuth(oauthToken(auth), { page, limit: historyPageLimit, paper: auth.paper });
    if (answer.success !== true) throw failureOf(answer, historyUnavailableText);
    if (Array.isArray(answer.orders)) orders.push(...(answer.orders as unknown[]));
    if (answer.has_next !== true) break;
  }
  return orders;
}

export async function buildPublishPayload(account: TradingAccount): Promise<PublishPayload> {
  const record = readTradingPublish(account);
  const accountId = String(account.id);
  const recorded_at = new Date().toISOString();
  const [balances, positions, orders] = await Promise.all([
    fetchPublishBalances(account),
    fetchPublishPositions(account),
    fetchPublishOrderHistory(account),
  ]);
  const closed_trades = closedTradesAfter(matchClosedTrades(orders), record.last_synced_at);
  const open_trades = positions.filter(isObject).map((position) => openTradeFromPosition(position, accountId));
  const size = accountSizeOf(account);
  return {
    external_account_id: accountId,
    ...(isFilledString(account.name) ? { name: account.name } : {}),
    ...(size === undefined ? {} : { account_size: size }),
    currency: balances.currency,
    balance: balances.cash,
    equity: balances.equity,
    recorded_at,
    open_trades,
    closed_trades,
    equity_snapshot: { equity: balances.equity, balance: balances.cash, recorded_at },
  };
}

/** The signed-in user's address as publishing records its owner. */
export function signedInOwner(): string | null {
  const email = useAppStore.getState().user?.email;
  return typeof email === 'string' && email.trim() !== '' ? email.trim().toLowerCase() : null;
}

/** An account another user switched publishing on for is not published under this user's sign-in. */
export function ownedByAnother(record: TradingPublish, owner: string | null = signedInOwner()): boolean {
  return record.owner_email !== null && record.owner_email !== owner;
}

async function saveRecord(account: TradingAccount, record: TradingPublish): Promise<void> {
  await updateTradingAccount(account.id, { trading_publish: { ...record } });
}

export async function publishAccount(account: TradingAccount): Promise<PublishResult> {
  const record = readTradingPublish(account);
  if (!record.publishing_enabled) return { success: false, error: publishingOffText };
  try {
    const answer = await postPublish(await buildPublishPayload(account));
    if (!answer.success) {
      if (answer.status === 403) await saveRecord(account, { ...record, publishing_enabled: false });
      const failure: PublishResult = { success: false, error: answer.error ?? publishFailedText };
      if (answer.status !== undefined) failure.status = answer.status;
      return failure;
    }
    const merged = mergeSharingAnswer(record, answer, { last_publish_local_date: localDateStamp() });
    // An older record without an owner takes the first user who publishes it.
    await saveRecord(account, { ...merged, owner_email: merged.owner_email ?? signedInOwner() });
    return { success: true };
  } catch (thrown) {
    return { success: false, error: thrown instanceof Error ? thrown.message : publishFailedText };
  }
}

function hasSessionToken(): boolean {
  const token = useAppStore.getState().user?.token;
  return typeof token === 'string' && token !== '';
}

/**
 * One cycle at a time: a trigger while a cycle runs is dropped. `putOwnList` puts the list a cycle
 * reloads into the store, so the scheduler can tell it from lists others put there.
 */
export function createPublishCycle(putOwnList: (accounts: TradingAccount[]) => void) {
  let running = false;
  return async function runPublishCycle(): Promise<void> {
    if (running) return;
    if (useAppStore.getState().isAuthenticated !== true || !hasSessionToken()) return;
    running = true;
    try {
      let accounts = useAppStore.getState().accounts;
      if (accounts.length === 0) accounts = await loadTradingAccounts();
      const today = localDateStamp();
      const owner = signedInOwner();
      const due = accounts.filter((account) => {
        const record = readTradingPublish(account);
        return isPublishDue(record, today) && hasPublishCredentials(account) && !ownedByAnother(record, owner);
      });
      for (const account of due) {
        const result = await publishAccount(account);
        if (!result.success && result.status !== 401) {
          console.warn('[tradingPublish] publish failed for account', account.id, consoleErrorText(result.error));
        }
      }
      if (due.length > 0) putOwnList(await loadTradingAccounts({ forceReload: true }));
    } catch (error) {
      console.warn('[tradingPublish] scheduler cycle failed:', consoleErrorText(error));
    } finally {
      running = false;
    }
  };
}
