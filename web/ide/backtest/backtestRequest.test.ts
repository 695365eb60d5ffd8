import { describe, expect, it, vi } from 'vitest';
import { remoteServerBaseUrl, type BrokerAuth, type TradingAccount } from '../../frame';
import {
  attachBrokerTokenToBacktest,
  backtestRequestSecrets,
  buildBacktestPayload,
  parseCalendarDate,
  validateBacktestForm,
  type BacktestPayloadArgs,
  type BacktestRequest,
  type PriceFeed,
} from './backtestRequest';

const form = {
  symbols: ['AAPL'],
  startingBalance: '100000',
  startDate: '2024-01-02',
  endDate: '2024-03-01',
  warmupBars: '45',
  timeframeB2: 'd',
  assetType: 'equity' as 'equity' | 'crypto',
  minBars: '',
  includeFundamentals: false,
  fundamentalsPickerValues: [] as string[],
  fundamentalsExtraPaths: '',
  includeFactors: false,
  slPct: '',
  slDollars: '',
  tpPct: '',
  tpDollars: '',
  riskPctPerTrade: '',
  riskFixedPerTrade: '',
};
type Form = typeof form;

const check = (changes: Partial<Form>, feed: PriceFeed = 'alpaca', token = 'session-token') =>
  validateBacktestForm({ ...form, ...changes }, feed, token);

describe('parseCalendarDate', () => {
  it.each([
    ['2024-02-29', [2024, 1, 29]],
    [' 2024-12-31 ', [2024, 11, 31]],
    ['0099-01-01', [99, 0, 1]],
    ['2023-02-29', null],
    ['2024-02-30', null],
    ['2024-13-01', null],
    ['2024-1-05', null],
    ['2024/01/05', null],
    ['', null],
  ])('%j', (value, parts) => {
    const date = parseCalendarDate(value);
    if (parts === null) expect(date).toBeUndefined();
    else expect([date?.getFullYear(), date?.getMonth(), date?.getDate()]).toEqual(parts);
  });
});

describe('validateBacktestForm', () => {
  it('a valid form gives the account and no errors', () => {
    expect(check({})).toEqual({ ok: true, errors: {}, account: { starting_balance: 100000 } });
  });

  it.each<[string, Partial<Form>, PriceFeed, string, Record<string, string>]>([
    [
      'b2 without a session',
      {},
      'b2',
      ' ',
      { auth: 'Sign in to Orvantelix to use built-in market data (no Alpaca account connected).' },
    ],
    [
      'a blank start gives only the required message',
      { startDate: ' ', endDate: 'nope' },
      'alpaca',
      't',
      {
        startDate: 'Start date is required.',
      },
    ],
    ['a blank end', { endDate: '' }, 'alpaca', 't', { endDate: 'End date is required.' }],
    [
      'dates that are no calendar days',
      { startDate: '2024-02-30', endDate: '01/03/2024' },
      'alpaca',
      't',
      {
        startDate: 'Use a valid start date (YYYY-MM-DD).',
        endDate: 'Use a valid end date (YYYY-MM-DD).',
      },
    ],
    [
      'the end a day before the start',
      { startDate: '2024-03-02', endDate: '2024-03-01' },
      'alpaca',
      't',
      {
        endDate: 'End date must be on or after start date.',
      },
    ],
    [
      'a warm-up with trailing letters',
      { warmupBars: '12abc' },
      'alpaca',
      't',
      {
        warmupBars: 'Warmup bars must be a non-negative integer.',
      },
    ],
    [
      'a negative warm-up',
      { warmupBars: '-1' },
      'alpaca',
      't',
      { warmupBars: 'Warmup bars must be a non-negative integer.' },
    ],
    ['no symbol', { symbols: [' ', ''] }, 'alpaca', 't', { symbol: 'Select at least one symbol.' }],
    [
      'a symbol of 31 characters',
      { symbols: ['A'.repeat(31)] },
      'alpaca',
      't',
      {
        symbol: 'Use valid symbols (letters, numbers, dot, hyphen).',
      },
    ],
    [
      'a slash outside crypto',
      { symbols: ['BTC/USD'] },
      'alpaca',
      't',
      {
        symbol: 'Use valid symbols (letters, numbers, dot, hyphen).',
      },
    ],
    [
      'two slashes in crypto',
      { symbols: ['A/B/C'], assetType: 'crypto' },
      'alpaca',
      't',
      {
        symbol: 'Use valid symbols (letters, numbers, dot, hyphen).',
      },
    ],
    [
      'a crypto pair with an empty part',
      { symbols: ['BTC/'], assetType: 'crypto' },
      'alpaca',
      't',
      {
        symbol: 'Use valid symbols (letters, numbers, dot, hyphen).',
      },
    ],
    ['a leading dot', { symbols: ['.X'] }, 'alpaca', 't', { symbol: 'Use valid symbols (letters, numbers, dot, hyphen).' }],
    ['a blank balance', { startingBalance: ' ' }, 'alpaca', 't', { startingBalance: 'Starting balance is required.' }],
    ['a zero balance', { startingBalance: '0' }, 'alpaca', 't', { startingBalance: 'Enter a positive number.' }],
    ['a balance of 100k', { startingBalance: '100k' }, 'alpaca', 't', { startingBalance: 'Enter a positive number.' }],
    ['a balance of 12abc', { startingBalance: '12abc' }, 'alpaca', 't', { startingBalance: 'Enter a positive number.' }],
    ['min bars of 0', { minBars: '0' }, 'alpaca', 't', { minBars: 'Min bars must be a positive integer.' }],
    ['min bars of 5x', { minBars: '5x' }, 'alpaca', 't', { minBars: 'Min bars must be a positive integer.' }],
    ['an unknown B2 timeframe', { timeframeB2: '1D' }, 'b2', 't', { timeframeB2: 'Choose a valid B2 timeframe.' }],
    [
      'both stop-loss fields',
      { slPct: '2', slDollars: '5' },
      'alpaca',
      't',
      { sl: 'Use either stop-loss % or $, not both.' },
    ],
    [
      'both take-profit fields',
      { tpPct: '2', tpDollars: '5' },
      'alpaca',
      't',
      {
        tp: 'Use either take-profit % or $, not both.',
      },
    ],
    [
      'both risk fields',
      { riskPctPerTrade: '1', riskFixedPerTrade: '50' },
      'alpaca',
      't',
      {
        risk: 'Use either risk % per trade or fixed $, not both.',
      },
    ],
    ['a stop-loss of abc', { slPct: 'abc' }, 'alpaca', 't', { sl: 'Stop-loss % must be a number.' }],
    [
      'a fixed risk of 100k',
      { riskFixedPerTrade: '100k' },
      'alpaca',
      't',
      { risk: 'Fixed risk $ per trade must be a number.' },
    ],
    [
      'fundamentals without a session',
      { includeFundamentals: true, fundamentalsExtraPaths: 'AAPL' },
      'alpaca',
      '',
      {
        fundamentalsPath: 'Sign in to Orvantelix to attach fundamentals data.',
      },
    ],
    [
      'fundamentals without a file',
      { includeFundamentals: true, fundamentalsPickerValues: [' '], fundamentalsExtraPaths: ' ,\n' },
      'alpaca',
      't',
      {
        fundamentalsPath: 'Select at least one fundamentals file or add at least one path below.',
      },
    ],
    [
      'a fundamentals path with fundamentals/ in its middle',
      { includeFundamentals: true, fundamentalsExtraPaths: 'data/fundamentals/X' },
      'alpaca',
      't',
      {
        fundamentalsPath: 'Invalid fundamentals path: data/fundamentals/X',
      },
    ],
    [
      'factors without a session',
      { includeFactors: true },
      'alpaca',
      '',
      {
        includeFactors: 'Sign in to Orvantelix to attach Fama-French factor data.',
      },
    ],
  ])('%s', (_name, changes, feed, token, errors) => {
    expect(check(changes, feed, token)).toEqual({ ok: false, errors });
  });

  it('collects every error at once', () => {
    const result = check({ startDate: '', symbols: [], startingBalance: '', slPct: '1', slDollars: '1' }, 'b2', '');
    expect(Object.keys(result.errors).sort()).toEqual(['auth', 'sl', 'startDate', 'startingBalance', 'symbol']);
  });

  it.each<[string, Partial<Form>, PriceFeed, object]>([
    ['the same start and end day', { startDate: '2024-03-01', endDate: '2024-03-01' }, 'alpaca', {}],
    ['brk.b and btc-usd', { symbols: [' brk.b', 'btc-usd '] }, 'alpaca', {}],
    ['a crypto pair', { symbols: ['btc/usd'], assetType: 'crypto' }, 'alpaca', {}],
    ['a warm-up of 10.9 and a blank one', { warmupBars: '10.9' }, 'alpaca', {}],
    ['a balance of 1,000.50', { startingBalance: ' 1,000.50 ' }, 'alpaca', { account: { starting_balance: 1000.5 } }],
    ['a stop-loss % alone', { slPct: '2', slDollars: ' ' }, 'alpaca', { account: { starting_balance: 100000, sl_pct: 2 } }],
    [
      'one of each pair',
      { slDollars: '1,250', tpPct: '4.5', riskPctPerTrade: '0.5' },
      'alpaca',
      { account: { starting_balance: 100000, sl_dollars: 1250, tp_pct: 4.5, risk_pct_per_trade: 0.5 } },
    ],
    ['min bars for the broker feed', { minBars: ' 250 ' }, 'alpaca', { minBars: 250 }],
    ['min bars are not read for the built-in feed', { minBars: '0' }, 'b2', {}],
    ['a B2 timeframe in capitals', { timeframeB2: ' M ' }, 'b2', {}],
    [
      'a fundamentals file and extra paths',
      {
        includeFundamentals: true,
        fundamentalsPickerValues: ['fundamentals/BRK-B.json'],
        fundamentalsExtraPaths: 'aapl, msft',
      },
      'alpaca',
      {},
    ],
  ])('passes: %s', (_name, changes, feed, expected) => {
    const result = check(changes, feed);
    expect(result).toMatchObject({ ok: true, errors: {}, ...expected });
    if (!('minBars' in expected)) expect(result).not.toHaveProperty('minBars');
  });
});

const keyAccount = {
  id: 'k',
  name: 'Key',
  apiKey: 'PKKEY000001',
  secret: 'key-secret-001',
  broker: 'Alpaca',
  alpaca_auth: 'api_key',
  is_default: true,
  torvane_active: true,
  added_at: '2024-01-01',
} satisfies TradingAccount;
const oauthAccount = {
  ...keyAccount,
  id: 'o',
  apiKey: '',
  secret: '',
  alpaca_auth: 'oauth',
  zv_oauth_link_id: ' link-1 ',
  alpacaPaper: false,
} satisfies TradingAccount;

const args: BacktestPayloadArgs = {
  source: 'alpaca',
  activeAccount: keyAccount,
  zvToken: 'zv-session-token',
  symbols: [' aapl', '', 'msft '],
  timeframeUi: '1D',
  warmupBars: '45',
  startDate: ' 2024-01-02 ',
  endDate: '2024-03-01',
  account: { starting_balance: 1000.5 },
};

describe('buildBacktestPayload', () => {
  it('builds the key-pair form for an account with a key pair', () => {
    expect(buildBacktestPayload({ ...args, minBars: 250.7 })).toEqual({
      symbol: ['AAPL', 'MSFT'],
      account: { starting_balance: 1000.5 },
      ohlcv: {
        source: 'alpaca',
        warmup_bars: 45,
        alpaca: {
          api_key: 'PKKEY000001',
          secret: 'key-secret-001',
          symbol: ['AAPL', 'MSFT'],
          timeframe_ui: '1D',
          asset_type: 'equity',
          start_date: '2024-01-02',
          end_date: '2024-03-01',
          min_bars: 250,
        },
      },
    });
  });

  it('builds the OAuth form with an empty token and the paper flag, and without min bars when none', () => {
    const request = buildBacktestPayload({
      ...args,
      activeAccount: oauthAccount,
      assetType: 'crypto',
      symbols: ['btc/usd'],
    });
    expect(request.ohlcv).toEqual({
      source: 'alpaca',
      warmup_bars: 45,
      alpaca: {
        oauth_token: '',
        paper: false,
        symbol: ['BTC/USD'],
        timeframe_ui: '1D',
        asset_type: 'crypto',
        start_date: '2024-01-02',
        end_date: '2024-03-01',
      },
    });
  });

  it('an account with both a key pair and an OAuth link uses the key pair', () => {
    const both = { ...oauthAccount, apiKey: 'PKBOTH00001', secret: 'both-secret' };
    expect(buildBacktestPayload({ ...args, activeAccount: both }).ohlcv).toMatchObject({
      alpaca: { api_key: 'PKBOTH00001', secret: 'both-secret' },
    });
  });

  it('builds the b2 block with the session token and never min bars', () => {
    const request = buildBacktestPayload({ ...args, source: 'b2', timeframeUi: 'm', minBars: 300 });
    expect(request.ohlcv).toEqual({
      source: 'b2',
      warmup_bars: 45,
      b2: {
        token: 'zv-session-token',
        symbol: ['AAPL', 'MSFT'],
        timeframe_ui: 'm',
        start_date: '2024-01-02',
        end_date: '2024-03-01',
      },
    });
  });

  it.each<[string | number | undefined, number]>([
    ['0', 0],
    ['', 45],
    [undefined, 45],
    [' 10.9 ', 10],
    ['12abc', 45],
    ['100k', 45],
    ['-3', 45],
    ['1,000', 1000],
    [7.9, 7],
    [Number.NaN, 45],
  ])('warm-up %j sends %d', (warmupBars, sent) => {
    expect(buildBacktestPayload({ ...args, warmupBars }).ohlcv.warmup_bars).toBe(sent);
  });

  it('attaches one fundamentals file with the primary symbol', () => {
    const request = buildBacktestPayload({
      ...args,
      includeFundamentals: true,
      fundamentalsPaths: [' AAPL ', 'fundamentals-open/AAPL.json.gz'],
      fundamentalsExtraPaths: 'AAPL',
    });
    expect(request.fundamentals).toEqual({
      token: 'zv-session-token',
      path: 'fundamentals-open/AAPL.json.gz',
      primary: 'AAPL',
    });
  });

  it('attaches several fundamentals files with their symbols', () => {
    const request = buildBacktestPayload({
      ...args,
      includeFundamentals: true,
      fundamentalsPaths: ['fundamentals/MSFT.json'],
      fundamentalsExtraPaths: 'aapl,\nmsft',
    });
    expect(request.fundamentals).toEqual({
      token: 'zv-session-token',
      paths: ['fundamentals/MSFT.json.gz', 'fundamentals-open/aapl.json.gz', 'fundamentals-open/msft.json.gz'],
      primary: 'AAPL',
      symbol: ['MSFT', 'AAPL', 'MSFT'],
    });
  });

  it.each<[string, Partial<BacktestPayloadArgs>]>([
    ['switched off', { includeFundamentals: false, includeFactors: false }],
    ['without a session token', { includeFundamentals: true, includeFactors: true, zvToken: ' ' }],
    ['with no path', { includeFundamentals: true, fundamentalsPaths: [' '], fundamentalsExtraPaths: ',' }],
  ])('no fundamentals or factors block when %s', (_name, changes) => {
    const request = buildBacktestPayload({ ...args, fundamentalsPaths: ['AAPL'], ...changes });
    expect(request).not.toHaveProperty('fundamentals');
    expect(request).not.toHaveProperty('factors');
  });

  it('attaches factors only with a session token', () => {
    expect(buildBacktestPayload({ ...args, includeFactors: true }).factors).toEqual({
      token: 'zv-session-token',
      baseUrl: remoteServerBaseUrl.replace(/\/+$/, ''),
    });
    expect(buildBacktestPayload({ ...args, includeFactors: true, zvToken: '' })).not.toHaveProperty('factors');
  });

  it('sends the inputs trimmed, a blank type as str, and none for an empty list', () => {
    const inputs = [
      { name: ' FAST ', type: ' int ', value: ' 1,000 ' },
      { name: 'LABEL', type: ' ', value: 'x' },
    ];
    expect(buildBacktestPayload({ ...args, inputs }).inputs).toEqual([
      { name: 'FAST', type: 'int', value: '1,000' },
      { name: 'LABEL', type: 'str', value: 'x' },
    ]);
    expect(buildBacktestPayload({ ...args, inputs: [] })).not.toHaveProperty('inputs');
  });
});

describe('attachBrokerTokenToBacktest', () => {
  const oauthRequest = () => buildBacktestPayload({ ...args, activeAccount: oauthAccount });

  it('fills the fresh token and the paper flag that came with it', async () => {
    const resolve = vi.fn(async (): Promise<BrokerAuth> => ({ mode: 'oauth', paper: true, oauthToken: 'fresh-token-1' }));
    const request = oauthRequest();
    await attachBrokerTokenToBacktest(request, oauthAccount, resolve);
    expect(resolve).toHaveBeenCalledWith(oauthAccount);
    expect(request.ohlcv).toMatchObject({ alpaca: { oauth_token: 'fresh-token-1', paper: true } });
    expect(backtestRequestSecrets(request)).toContain('fresh-token-1');
  });

  it.each<[string, () => Promise<BrokerAuth>, string]>([
    [
      'an answer without a token',
      async () => ({ mode: 'oauth', paper: true }),
      'Could not get Alpaca broker token for backtest.',
    ],
    ['a key-pair answer', async () => ({ mode: 'apiKey', paper: true }), 'Could not get Alpaca broker token for backtest.'],
    [
      'a failing token fetch',
      async () => {
        throw new Error('Broker link expired');
      },
      'Broker link expired',
    ],
  ])('throws for %s', async (_name, resolve, message) => {
    const request = oauthRequest();
    await expect(attachBrokerTokenToBacktest(request, oauthAccount, resolve)).rejects.toThrow(message);
    expect(request.ohlcv).toMatchObject({ alpaca: { oauth_token: '' } });
  });

  it.each<[string, () => unknown, TradingAccount | null]>([
    ['a key-pair request', () => buildBacktestPayload(args), oauthAccount],
    ['a b2 request', () => buildBacktestPayload({ ...args, source: 'b2' }), oauthAccount],
    [
      'a request that already holds a token',
      () => {
        const request = buildBacktestPayload({ ...args, activeAccount: oauthAccount });
        (request.ohlcv as { alpaca: { oauth_token: string } }).alpaca.oauth_token = 'held';
        return request;
      },
      oauthAccount,
    ],
    [
      'an account without an OAuth link',
      () => buildBacktestPayload({ ...args, activeAccount: oauthAccount }),
      { ...oauthAccount, zv_oauth_link_id: ' ' },
    ],
    ['no account', () => buildBacktestPayload({ ...args, activeAccount: oauthAccount }), null],
    ['no request object', () => null, oauthAccount],
  ])('leaves %s unchanged', async (_name, make, account) => {
    const resolve = vi.fn();
    const request = make();
    const before = JSON.stringify(request);
    await attachBrokerTokenToBacktest(request, account, resolve);
    expect(resolve).not.toHaveBeenCalled();
    expect(JSON.stringify(request)).toBe(before);
  });

  it('lists the secrets a request carries', () => {
    const request: BacktestRequest = buildBacktestPayload({ ...args, includeFactors: true });
    expect(backtestRequestSecrets(request).sort()).toEqual(['PKKEY000001', 'key-secret-001', 'zv-session-token']);
  });
});
