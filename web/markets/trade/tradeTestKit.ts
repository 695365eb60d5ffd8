// What the trading view's tests share: a key-pair account that is active, and a promise settled by hand.

import type { TradingAccount } from '../../frame';

export const keyPairAccount = {
  id: 'a1',
  name: 'A',
  apiKey: 'PKTEST',
  secret: 's',
  alpaca_auth: 'api_key',
  torvane_active: true,
} as unknown as TradingAccount;

export function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((settle) => (resolve = settle));
  return { promise, resolve };
}
