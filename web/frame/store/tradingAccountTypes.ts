/** One brokerage account: the broker's account object with the fields the interface adds. */
export interface TradingAccount {
  id: string;
  name: string;
  /** Held in memory only; stored in the protected store. */
  apiKey: string;
  /** Held in memory only; stored in the protected store. */
  secret: string;
  broker: 'Alpaca';
  alpaca_auth: 'oauth' | 'api_key';
  zv_oauth_link_id?: string;
  is_default: boolean;
  torvane_active: boolean;
  added_at: string;
  last_updated?: string;
  created_at?: string;
  alpacaPaper?: boolean;
  trading_publish?: Record<string, unknown>;
  [brokerField: string]: unknown;
}
