import { describe, expect, it, vi } from 'vitest';
import type { TradingAccount } from '../frame';
import {
  activateAccount,
  detailsFailedText,
  oauthRefreshUnavailableText,
  readAccountDetails,
  refreshAccount,
  refreshAccountList,
  refreshFailedText,
  refreshListFailedText,
  type AccountCalls,
} from './tradingAccountFlows';

const keys: TradingAccount = {
  id: 'PA1',
  name: 'Main',
  apiKey: 'PKKEY0001',
  secret: 'secret-0001',
  broker: 'Alpaca',
  alpaca_auth: 'api_key',
  is_default: true,
  torvane_active: true,
  added_at: '2026-01-01T00:00:00.000Z',
};
const signIn: TradingAccount = { ...keys, id: 'OA1', apiKey: '', secret: '', alpaca_auth: 'oauth' };

function calls(overrides: Partial<AccountCalls> = {}) {
  const notify = vi.fn<AccountCalls['notify']>();
  const updateTradingAccount = vi.fn<AccountCalls['updateTradingAccount']>(async (_id, record) => [
    record as TradingAccount,
  ]);
  const validateAlpacaApiKey = vi.fn<AccountCalls['validateAlpacaApiKey']>(async () => ({
    success: true,
    account: { buying_power: '10', secret: 'echoed' },
  }));
  const all: AccountCalls = {
    storedAccounts: () => [keys, signIn],
    loadTradingAccounts: async () => [keys],
    validateAlpacaApiKey,
    updateTradingAccount,
    setActiveTradingAccount: async () => [keys],
    completePendingOAuthAccount: async () => ({ success: true }),
    notify,
    ...overrides,
  };
  return Object.assign(all, { notify });
}

describe('refreshing one account', () => {
  it('stores the broker fields over the record', async () => {
    const fake = calls();
    expect(await refreshAccount('PA1', fake)).toEqual([{ ...keys, buying_power: '10', secret: 'echoed' }]);
    expect(fake.notify).not.toHaveBeenCalled();
  });

  it.each<[string, string, Partial<AccountCalls>, unknown]>([
    ['an account no longer stored', 'GONE', {}, refreshFailedText],
    ['a sign-in account without keys', 'OA1', {}, oauthRefreshUnavailableText],
    [
      'a write that fails after the broker answered',
      'PA1',
      { updateTradingAccount: async () => Promise.reject(new Error('disk full')) },
      'disk full',
    ],
  ])('tells %s and stores nothing', async (_case, id, overrides, told) => {
    const fake = calls(overrides);
    expect(await refreshAccount(id, fake)).toBeNull();
    expect(fake.notify).toHaveBeenCalledWith(told, refreshFailedText);
  });
});

describe('refreshing the list', () => {
  it('returns nothing and tells nothing when the stored list cannot be read', async () => {
    const fake = calls({ loadTradingAccounts: async () => Promise.reject(new Error('locked')) });
    expect(await refreshAccountList(fake)).toBeNull();
    expect(fake.notify).not.toHaveBeenCalled();
  });

  it.each<[string, TradingAccount[], Partial<AccountCalls>, unknown[] | null]>([
    [
      'nothing pending, with accounts',
      [keys],
      { completePendingOAuthAccount: async () => ({ success: false, error: 'none' }) },
      null,
    ],
    [
      'nothing pending, no accounts',
      [],
      { completePendingOAuthAccount: async () => ({ success: false, error: 'none' }) },
      ['none', refreshListFailedText],
    ],
    [
      'a completion that throws, no accounts',
      [],
      { completePendingOAuthAccount: async () => Promise.reject(new Error('x')) },
      [refreshListFailedText, refreshListFailedText],
    ],
  ])('%s', async (_case, list, overrides, told) => {
    const fake = calls({ loadTradingAccounts: async () => list, ...overrides });
    expect(await refreshAccountList(fake)).toEqual(list);
    if (told === null) expect(fake.notify).not.toHaveBeenCalled();
    else expect(fake.notify).toHaveBeenCalledWith(...told);
  });
});

describe('the details of an account', () => {
  it('does not ask the broker for a sign-in account', async () => {
    const validate = vi.fn<AccountCalls['validateAlpacaApiKey']>();
    expect(await readAccountDetails(signIn, calls({ validateAlpacaApiKey: validate }))).toBeNull();
    expect(validate).not.toHaveBeenCalled();
  });

  it('shows the broker fields without the secrets it echoes', async () => {
    expect(await readAccountDetails(keys, calls())).toEqual({ buying_power: '10' });
  });

  it.each<[string, AccountCalls['validateAlpacaApiKey'], unknown]>([
    ['refused', async () => ({ success: false, error: 'API key revoked' }), 'API key revoked'],
    ['failed', async () => Promise.reject(new Error('HTTP 500')), detailsFailedText],
  ])('keeps the stored record when the broker call %s', async (_case, validate, told) => {
    const fake = calls({ validateAlpacaApiKey: validate });
    expect(await readAccountDetails(keys, fake)).toBeNull();
    expect(fake.notify).toHaveBeenCalledWith(told, detailsFailedText);
  });
});

it('activating an account no longer stored leaves the list as it is', async () => {
  const fake = calls({ setActiveTradingAccount: async () => Promise.reject(new Error('not found')) });
  expect(await activateAccount('GONE', fake)).toBeNull();
});
