import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as frame from '../frame';
import { useAppStore, type TradingAccount } from '../frame';
import {
  buildPublishPayload,
  createPublishCycle,
  fetchPublishOrderHistory,
  publishAccount,
  publishPeriodMs,
} from './performancePublisher';
import * as sharing from './tradingPublish';
import { TradingPublishScheduler } from './TradingPublishScheduler';

vi.mock('../frame', async (original) => ({
  ...(await original<typeof import('../frame')>()),
  resolveBrokerAuth: vi.fn(),
  validateAlpacaApiKey: vi.fn(),
  fetchDashboardOverviewOAuth: vi.fn(),
  fetchOpenOrders: vi.fn(),
  fetchOpenOrdersOAuth: vi.fn(),
  fetchOrderHistory: vi.fn(),
  fetchOrderHistoryOAuth: vi.fn(),
  loadTradingAccounts: vi.fn(),
  updateTradingAccount: vi.fn(),
}));
vi.mock('./tradingPublish', async (original) => ({
  ...(await original<typeof import('./tradingPublish')>()),
  postPublish: vi.fn(),
}));

const broker = {
  resolve: vi.mocked(frame.resolveBrokerAuth),
  validate: vi.mocked(frame.validateAlpacaApiKey),
  overview: vi.mocked(frame.fetchDashboardOverviewOAuth),
  openOrders: vi.mocked(frame.fetchOpenOrders),
  openOrdersOAuth: vi.mocked(frame.fetchOpenOrdersOAuth),
  history: vi.mocked(frame.fetchOrderHistory),
  historyOAuth: vi.mocked(frame.fetchOrderHistoryOAuth),
};
const load = vi.mocked(frame.loadTradingAccounts);
const update = vi.mocked(frame.updateTradingAccount);
const post = vi.mocked(sharing.postPublish);

const keyPair: TradingAccount = {
  id: 'PA1',
  name: 'Main',
  apiKey: 'PKTEST',
  secret: 'sec',
  broker: 'Alpaca',
  alpaca_auth: 'api_key',
  is_default: true,
  torvane_active: true,
  added_at: '2026-01-01T00:00:00.000Z',
  equity: '1500',
  trading_publish: { publishing_enabled: true, visibility: 'private', last_synced_at: '2026-03-02T10:02:00.000Z' },
};
const oauth: TradingAccount = {
  ...keyPair,
  id: 'OA1',
  name: '',
  apiKey: '',
  secret: '',
  alpaca_auth: 'oauth',
  zv_oauth_link_id: 'link-1',
  equity: undefined,
};

const fill = (id: string, side: string, minute: number, price: number) => ({
  id,
  side,
  symbol: 'AAPL',
  filled_qty: '1',
  filled_avg_price: String(price),
  filled_at: `2026-03-02T10:0${minute}:00.000Z`,
});

let warn: ReturnType<typeof vi.spyOn>;

function serveBroker() {
  broker.resolve.mockImplementation(async (account) =>
    account.alpaca_auth === 'oauth' ? { mode: 'oauth', paper: true, oauthToken: 'tok' } : { mode: 'apiKey', paper: true },
  );
  broker.validate.mockResolvedValue({ account: { cash: '1000.5', equity: '1200', currency: 'EUR' } });
  broker.overview.mockResolvedValue({ success: true, account: { cash: 10, portfolio_value: '20' } });
  const positions = {
    success: true,
    positions: [{ symbol: 'msft', qty: '-7', side: 'short', avg_entry_price: '5', created_at: 'c' }],
  };
  broker.openOrders.mockResolvedValue(positions);
  broker.openOrdersOAuth.mockResolvedValue(positions);
  const history = async () => ({
    success: true,
    orders: [fill('b', 'buy', 1, 10), fill('s1', 'sell', 2, 11), fill('b2', 'buy', 3, 10), fill('s2', 'sell', 4, 12)],
    has_next: false,
  });
  broker.history.mockImplementation(history);
  broker.historyOAuth.mockImplementation(history);
}

beforeEach(() => {
  for (const mock of [...Object.values(broker), load, update, post]) mock.mockReset();
  serveBroker();
  update.mockResolvedValue([]);
  warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  useAppStore.getState().setUser({ email: 'Me@X.Y', username: 'me', token: 'tok-1' });
  useAppStore.getState().setIsAuthenticated(true);
  useAppStore.getState().setAccounts([]);
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllEnvs();
  useAppStore.getState().clearUserAndIsAuthenticated();
});

describe('the payload', () => {
  it('has its fields in order, the trades after the last sync and the three reads at once', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-03-05T08:00:00.000Z'));
    const payload = await buildPublishPayload(keyPair);
    expect(Object.keys(payload)).toEqual([
      'external_account_id',
      'name',
      'account_size',
      'currency',
      'balance',
      'equity',
      'recorded_at',
      'open_trades',
      'closed_trades',
      'equity_snapshot',
    ]);
    expect(payload).toMatchObject({
      external_account_id: 'PA1',
      name: 'Main',
      account_size: 1500,
      currency: 'EUR',
      balance: 1000.5,
      equity: 1200,
      recorded_at: '2026-03-05T08:00:00.000Z',
      equity_snapshot: { equity: 1200, balance: 1000.5, recorded_at: '2026-03-05T08:00:00.000Z' },
    });
    expect(Object.keys(payload.equity_snapshot)).toEqual(['equity', 'balance', 'recorded_at']);
    expect(payload.closed_trades.map((trade) => trade.external_id)).toEqual(['s2']);
    expect(payload.open_trades).toEqual([
      { external_id: 'PA1:MSFT', symbol: 'MSFT', symbol_name: 'MSFT', side: 'SELL', lots: 7, open_price: 5, open_time: 'c' },
    ]);
    expect(broker.validate).toHaveBeenCalledWith('PKTEST', 'sec');
    expect(broker.openOrders).toHaveBeenCalledWith('PKTEST', 'sec', { paper: true });
    expect(broker.history).toHaveBeenCalledWith('PKTEST', 'sec', { page: 1, limit: 100, paper: true });
  });

  it('leaves out an empty name and an unknown size; OAuth fetches a token per read', async () => {
    const payload = await buildPublishPayload(oauth);
    expect(payload).not.toHaveProperty('name');
    expect(payload).not.toHaveProperty('account_size');
    expect(payload).toMatchObject({ currency: 'USD', balance: 10, equity: 20 });
    expect(broker.resolve).toHaveBeenCalledTimes(3);
    expect(broker.overview).toHaveBeenCalledWith('tok', true);
    expect(broker.openOrdersOAuth).toHaveBeenCalledWith('tok', { paper: true });
    expect(broker.historyOAuth).toHaveBeenCalledWith('tok', { page: 1, limit: 100, paper: true });
  });

  const balanceFailures: [string, () => void, string][] = [
    [
      'no numeric cash (D56)',
      () => broker.validate.mockResolvedValue({ account: { equity: '5' } }),
      'Could not fetch account balances.',
    ],
    [
      'neither equity nor portfolio value (D56)',
      () => broker.validate.mockResolvedValue({ account: { cash: '5', equity: 'x' } }),
      'Could not fetch account balances.',
    ],
    ['no broker account', () => broker.validate.mockResolvedValue({ error: 'bad key' }), 'bad key'],
    ['no broker account, no text', () => broker.validate.mockResolvedValue({}), 'Could not validate Alpaca account.'],
    ['positions refused', () => broker.openOrders.mockResolvedValue({ success: false }), 'Could not fetch open positions.'],
    ['history refused', () => broker.history.mockResolvedValue({ success: false, error: 'down' }), 'down'],
  ];
  it.each(balanceFailures)('fails on %s', async (_name, arrange, text) => {
    arrange();
    await expect(buildPublishPayload(keyPair)).rejects.toThrow(text);
  });

  it('fails without a key pair and on an OAuth answer without an account', async () => {
    await expect(buildPublishPayload({ ...keyPair, secret: '' })).rejects.toThrow('Missing Alpaca credentials.');
    broker.overview.mockResolvedValue({ success: true });
    await expect(buildPublishPayload(oauth)).rejects.toThrow('Could not fetch account balances.');
  });

  it('reads history pages until has_next is not true, never past page 20', async () => {
    broker.history.mockImplementation(async (_k, _s, options) => ({
      success: true,
      orders: [options?.page],
      has_next: true,
    }));
    expect(await fetchPublishOrderHistory(keyPair)).toHaveLength(20);
    broker.history.mockImplementation(async (_k, _s, options) => ({
      success: true,
      orders: 'none',
      has_next: options?.page === 1 ? true : 'yes',
    }));
    broker.history.mockClear();
    expect(await fetchPublishOrderHistory(keyPair)).toEqual([]);
    expect(broker.history).toHaveBeenCalledTimes(2);
  });
});

describe('publishing one account', () => {
  it('merges the answer, stamps the local date and records the owner', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 2, 5, 23, 30));
    post.mockResolvedValue({
      success: true,
      account_id: 9,
      publishing_enabled: true,
      visibility: 'private',
      public_slug: 'sl',
      public_url: null,
      last_synced_at: 'now',
    });
    await expect(publishAccount(keyPair)).resolves.toEqual({ success: true });
    expect(update).toHaveBeenCalledWith('PA1', {
      trading_publish: expect.objectContaining({
        zv_account_id: '9',
        public_slug: 'sl',
        last_synced_at: 'now',
        last_publish_local_date: '2026-03-05',
        owner_email: 'me@x.y',
      }),
    });
  });

  it('switches publishing off on 403 and keeps every other field', async () => {
    post.mockResolvedValue({ success: false, error: 'Publishing is disabled', status: 403 });
    await expect(publishAccount(keyPair)).resolves.toEqual({ success: false, error: 'Publishing is disabled', status: 403 });
    expect(update).toHaveBeenCalledWith('PA1', {
      trading_publish: { ...sharing.readTradingPublish(keyPair), publishing_enabled: false },
    });
  });

  it('sends nothing while off and turns a failed read or store write into its text', async () => {
    const off = { ...keyPair, trading_publish: {} };
    await expect(publishAccount(off)).resolves.toEqual({
      success: false,
      error: 'Publishing is not enabled for this account.',
    });
    broker.resolve.mockRejectedValue(new Error('Could not get OAuth broker token.'));
    await expect(publishAccount(keyPair)).resolves.toEqual({ success: false, error: 'Could not get OAuth broker token.' });
    serveBroker();
    post.mockResolvedValue({ success: true });
    update.mockRejectedValue('gone');
    await expect(publishAccount(keyPair)).resolves.toEqual({ success: false, error: 'Publish failed.' });
    expect(post).toHaveBeenCalledTimes(1);
  });
});

describe('a scheduler cycle', () => {
  const put = vi.fn();
  beforeEach(() => put.mockReset());

  it('publishes due accounts in order, logs failures but 401 and puts the reloaded list', async () => {
    const published = {
      ...keyPair,
      id: 'done',
      trading_publish: { publishing_enabled: true, last_publish_local_date: sharing.localDateStamp() },
    };
    const theirs = { ...keyPair, id: 'theirs', trading_publish: { publishing_enabled: true, owner_email: 'other@x.y' } };
    const noKeys = { ...keyPair, id: 'nokeys', apiKey: '' };
    const second = { ...keyPair, id: 'PA2' };
    useAppStore.getState().setAccounts([published, theirs, noKeys, keyPair, oauth, second]);
    post
      .mockResolvedValueOnce({ success: false, error: 'Not signed in', status: 401 })
      .mockResolvedValueOnce({ success: false, error: 'boom', status: 500 })
      .mockResolvedValueOnce({ success: true });
    load.mockResolvedValue([keyPair]);
    await createPublishCycle(put)();
    expect(post.mock.calls.map(([payload]) => (payload as { external_account_id: string }).external_account_id)).toEqual([
      'PA1',
      'OA1',
      'PA2',
    ]);
    expect(warn.mock.calls).toEqual([['[tradingPublish] publish failed for account', 'OA1', 'boom']]);
    expect(load).toHaveBeenCalledWith({ forceReload: true });
    expect(put).toHaveBeenCalledWith([keyPair]);
  });

  it('does nothing signed out or without a token, drops a trigger while running, reports a failed load', async () => {
    load.mockResolvedValue([]);
    useAppStore.getState().setUser({ email: 'a@b.c', username: 'a', token: '' });
    const cycle = createPublishCycle(put);
    await cycle();
    useAppStore.getState().setIsAuthenticated(false);
    useAppStore.getState().setUser({ email: 'a@b.c', username: 'a', token: 't' });
    await cycle();
    expect(load).not.toHaveBeenCalled();
    useAppStore.getState().setIsAuthenticated(true);
    let release: (list: TradingAccount[]) => void = () => undefined;
    load.mockReturnValueOnce(new Promise((resolve) => (release = resolve)));
    const first = cycle();
    await cycle();
    release([]);
    await first;
    expect(load).toHaveBeenCalledTimes(1);
    expect(put).not.toHaveBeenCalled();
    load.mockRejectedValueOnce(new Error('unreadable'));
    await cycle();
    expect(warn).toHaveBeenCalledWith('[tradingPublish] scheduler cycle failed:', 'unreadable');
  });
});

describe('the scheduler', () => {
  beforeEach(() => {
    vi.stubEnv('TZ', 'Pacific/Auckland');
    vi.useFakeTimers();
    post.mockResolvedValue({ success: true, last_synced_at: null });
    // The store write stands in for the configuration file: the reload gives what was written.
    let stored: TradingAccount[] = [keyPair];
    update.mockImplementation(async (id, changes) => {
      stored = stored.map((account) => (account.id === id ? { ...account, ...changes } : account));
      return stored;
    });
    load.mockImplementation(async () => stored);
  });
  const flush = () => act(async () => vi.advanceTimersByTimeAsync(0));
  const publishes = () => post.mock.calls.length;

  it('publishes once per local date: at activation, not on its own list, again after local midnight', async () => {
    vi.setSystemTime(new Date('2026-03-05T10:30:00.000Z')); // 23:30 on the 5th in Auckland
    useAppStore.getState().setAccounts([keyPair]);
    const view = render(<TradingPublishScheduler />);
    await flush();
    expect(publishes()).toBe(1);
    await act(async () => vi.advanceTimersByTimeAsync(publishPeriodMs - 1000));
    expect(publishes()).toBe(1);
    await act(async () => vi.advanceTimersByTimeAsync(1000)); // 00:00 on the 6th
    expect(publishes()).toBe(2);
    await act(async () => vi.advanceTimersByTimeAsync(publishPeriodMs));
    expect(publishes()).toBe(2);
    view.unmount();
  });

  it('restarts on a list others put, runs on visibility, stops when signed out', async () => {
    vi.setSystemTime(new Date('2026-03-05T01:00:00.000Z'));
    post.mockResolvedValue({ success: false, error: 'down', status: 502 });
    useAppStore.getState().setAccounts([keyPair]);
    const view = render(<TradingPublishScheduler />);
    await flush();
    expect(publishes()).toBe(1);
    await act(async () => vi.advanceTimersByTimeAsync(publishPeriodMs / 2));
    act(() => useAppStore.getState().setAccounts([keyPair]));
    await flush();
    expect(publishes()).toBe(2);
    await act(async () => vi.advanceTimersByTimeAsync(publishPeriodMs / 2));
    expect(publishes()).toBe(2); // the timer started over
    await act(async () => vi.advanceTimersByTimeAsync(publishPeriodMs / 2));
    expect(publishes()).toBe(3);
    await act(async () => document.dispatchEvent(new Event('visibilitychange')));
    await flush();
    expect(publishes()).toBe(4);
    act(() => useAppStore.getState().setIsAuthenticated(false));
    await act(async () => vi.advanceTimersByTimeAsync(publishPeriodMs * 2));
    expect(publishes()).toBe(4);
    view.unmount();
  });
});
