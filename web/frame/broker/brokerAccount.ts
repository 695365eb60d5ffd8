// What the broker functions read of a trading account, and how paper or live is decided.

import { brokerSettings, type BrokerSettings } from './brokerSettings';

/** The fields of a trading account that decide how the broker is called. */
export interface BrokerAccount {
  apiKey?: unknown;
  secret?: unknown;
  alpacaPaper?: unknown;
  alpaca_auth?: unknown;
  zv_oauth_link_id?: unknown;
}

/** True for paper trading, false for live trading. */
export function isPaperAccount(
  apiKey: unknown,
  account?: BrokerAccount | null,
  settings: BrokerSettings = brokerSettings,
): boolean {
  if (typeof account?.alpacaPaper === 'boolean') return account.alpacaPaper;
  if (typeof apiKey !== 'string') return true;
  const key = apiKey.trim();
  if (key.startsWith(settings.paperKeyPrefix)) return true;
  if (key.startsWith(settings.liveKeyPrefix)) return false;
  return true;
}
