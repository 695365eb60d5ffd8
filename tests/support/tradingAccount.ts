// A trading account as the configuration keeps it under "trading_accounts": a paper key-pair account,
// active and the default, for suites that start with an account already connected.

export interface StoredAccountFields {
  id: string;
  name: string;
  /** Only for a record that carries its key pair in plain, as a configuration import leaves it. */
  apiKey?: string;
  secret?: string;
}

export function storedPaperAccount(fields: StoredAccountFields): Record<string, unknown> {
  return {
    ...fields,
    broker: 'Alpaca',
    alpaca_auth: 'api_key',
    is_default: true,
    torvane_active: true,
    alpacaPaper: true,
    added_at: '2026-01-01T00:00:00.000Z',
  };
}
