import { describe, expect, it } from 'vitest';
import { remoteServerBaseUrl, type TradingAccount } from '../../frame';
import {
  BACKTEST_FORM_STORAGE_KEY,
  CONNECT_ALPACA_TEXT,
  continueBacktestForm,
  defaultBacktestDates,
  defaultBacktestForm,
  defaultFundamentalsPickerValue,
  firstErroneousTab,
  mergeStoredBacktestForm,
  openingBacktestForm,
  storeBacktestForm,
  withParamType,
  type ContinueContext,
} from './backtestForm';
import { NO_GRID_POINTS_TEXT, tooManyCombinationsText } from '../optimisation';
import type { BacktestForm } from './backtestRequest';

const NOW = new Date(2026, 5, 15, 10, 30);
const defaults = defaultBacktestForm(NOW);

/** A storage double holding one text per key. */
function memoryStorage(initial: Record<string, string> = {}) {
  const items = new Map(Object.entries(initial));
  return {
    items,
    getItem: (key: string) => items.get(key) ?? null,
    setItem: (key: string, value: string) => void items.set(key, value),
  };
}

const strategy = (names: string[]) =>
  ['from orvantelix.inputs import params', ...names.map((name) => `x = params.${name}`)].join('\n');

describe('defaultBacktestDates', () => {
  it.each([
    ['a mid-month day', new Date(2026, 5, 15), '2026-05-14', '2026-06-14'],
    ['the first of a month: yesterday is the month end', new Date(2026, 2, 1), '2026-01-28', '2026-02-28'],
    ['a yesterday of 31 March rolls into March', new Date(2026, 3, 1), '2026-03-03', '2026-03-31'],
    ['the same in a leap year', new Date(2024, 3, 1), '2024-03-02', '2024-03-31'],
    ['a yesterday of 31 May takes 1 May (April has 30 days)', new Date(2026, 5, 1), '2026-05-01', '2026-05-31'],
    ['the new year', new Date(2026, 0, 1), '2025-12-01', '2025-12-31'],
    ['a yesterday of 15 January crosses the year', new Date(2026, 0, 16), '2025-12-15', '2026-01-15'],
  ])('%s', (_name, now, startDate, endDate) => {
    expect(defaultBacktestDates(now)).toEqual({ startDate, endDate });
  });
});

describe('mergeStoredBacktestForm', () => {
  it.each<[string, unknown, Partial<BacktestForm>]>([
    ['not an object', 'text', {}],
    ['an array', [1, 2], {}],
    ['null', null, {}],
    ['an empty object', {}, {}],
    ['missing keys keep their defaults', { startingBalance: '5000' }, { startingBalance: '5000' }],
    [
      'wrong types leave the defaults',
      { startingBalance: 5000, includeFactors: 'no', optimize: 1, symbols: 'AAPL', warmupBars: null },
      {},
    ],
    ['booleans only when boolean', { includeFactors: false, optimize: true }, { includeFactors: false, optimize: true }],
    ['symbols trimmed, blanks dropped', { symbols: [' msft ', '', 3, 'NVDA'] }, { symbols: ['msft', 'NVDA'] }],
    ['an empty symbol list keeps the default', { symbols: [' '] }, {}],
    ['the legacy single symbol "msft" gives MSFT', { symbol: ' msft ' }, { symbols: ['MSFT'] }],
    ['a list wins over the legacy symbol', { symbols: ['KO'], symbol: 'msft' }, { symbols: ['KO'] }],
    [
      'the legacy single fundamentals file',
      { fundamentalsPickerValue: ' fundamentals/KO.json.gz ' },
      { fundamentalsPickerValues: ['fundamentals/KO.json.gz'] },
    ],
    ['an unknown mode or asset class is dropped', { optimizeMode: 'random', assetType: 'forex' }, {}],
    [
      'known mode and asset class',
      { optimizeMode: 'genetic', assetType: 'crypto' },
      { optimizeMode: 'genetic', assetType: 'crypto' },
    ],
    [
      'stored dates are kept as they are',
      { startDate: '2020-01-01', endDate: 'x' },
      { startDate: '2020-01-01', endDate: 'x' },
    ],
    [
      'parameter entries need text type and value; step and max only as text',
      {
        inputParamsByName: {
          FAST: { type: 'int', value: '3', optStep: '1', optMax: 9 },
          BAD: { type: 'int', value: 3 },
          ALSO: 'text',
        },
      },
      { inputParamsByName: { FAST: { type: 'int', value: '3', optStep: '1', optMax: '' } } },
    ],
    ['unknown keys are ignored', { apiKey: 'PK123', token: 'secret' }, {}],
  ])('%s', (_name, stored, changes) => {
    expect(mergeStoredBacktestForm(stored, defaults)).toEqual({ ...defaults, ...changes });
  });
});

describe('opening the form', () => {
  const open = (stored: unknown, code: string) =>
    openingBacktestForm(code, NOW, memoryStorage({ [BACKTEST_FORM_STORAGE_KEY]: JSON.stringify(stored) }));

  it('keeps exactly the script parameters by name: a renamed one loses its value, a bool reads true or false', () => {
    const stored = {
      inputParamsByName: {
        FAST: { type: 'float', value: '2.5', optStep: '0.5', optMax: '4' },
        OLD: { type: 'int', value: '7', optStep: '', optMax: '' },
        FLAG: { type: 'bool', value: 'FALSE', optStep: '', optMax: '' },
        ON: { type: 'bool', value: 'maybe', optStep: '', optMax: '' },
      },
    };
    const { form, paramNames } = open(stored, strategy(['FAST', 'NEW', 'FLAG', 'ON', 'FAST']));
    expect(paramNames).toEqual(['FAST', 'NEW', 'FLAG', 'ON']);
    expect(form.inputParamsByName).toEqual({
      FAST: { type: 'float', value: '2.5', optStep: '0.5', optMax: '4' },
      NEW: { type: 'int', value: '', optStep: '', optMax: '' },
      FLAG: { type: 'bool', value: 'false', optStep: '', optMax: '' },
      ON: { type: 'bool', value: 'true', optStep: '', optMax: '' },
    });
  });

  it.each([
    ['a damaged stored text', '{not json', { ohlcvSource: 'alpaca', timeframeB2: 'd' }],
    ['an unknown feed counts as alpaca', JSON.stringify({ ohlcvSource: 'yahoo' }), { ohlcvSource: 'alpaca' }],
    ['b2 normalises its timeframe', JSON.stringify({ ohlcvSource: 'b2', timeframeB2: ' 1H ' }), { timeframeB2: '1h' }],
    [
      'b2 with an unknown timeframe takes daily',
      JSON.stringify({ ohlcvSource: 'b2', timeframeB2: '3x' }),
      { timeframeB2: 'd' },
    ],
  ])('%s', (_name, raw, expected) => {
    const { form } = openingBacktestForm('', NOW, memoryStorage({ [BACKTEST_FORM_STORAGE_KEY]: raw }));
    expect(form).toMatchObject(expected);
  });

  it('unreadable storage leaves the defaults', () => {
    const failing = {
      getItem: () => {
        throw new Error('denied');
      },
    };
    expect(openingBacktestForm('', NOW, failing).form).toEqual(defaults);
  });
});

describe('storeBacktestForm', () => {
  it('writes the form fields only, and reads back to the same form', () => {
    const storage = memoryStorage();
    const form = { ...defaults, symbols: ['MSFT'], includeFactors: false, extra: 'PK-secret' } as BacktestForm;
    storeBacktestForm(form, storage);
    const stored = JSON.parse(storage.items.get(BACKTEST_FORM_STORAGE_KEY)!) as Record<string, unknown>;
    expect(Object.keys(stored).sort()).toEqual(Object.keys(defaults).sort());
    expect(mergeStoredBacktestForm(stored, defaultBacktestForm(new Date(2030, 0, 1)))).toEqual({
      ...defaults,
      symbols: ['MSFT'],
      includeFactors: false,
    });
  });

  it('ignores a failure to write', () => {
    const failing = {
      setItem: () => {
        throw new Error('quota');
      },
    };
    expect(() => storeBacktestForm(defaults, failing)).not.toThrow();
  });
});

describe('the parameter rows and tabs', () => {
  it.each([
    ['to bool from a number', { type: 'int', value: '5' }, 'bool', { type: 'bool', value: 'true' }],
    ['to bool keeping false', { type: 'str', value: 'False' }, 'bool', { type: 'bool', value: 'False' }],
    ['from bool empties', { type: 'bool', value: 'false' }, 'int', { type: 'int', value: '' }],
    ['between numbers keeps', { type: 'int', value: '5' }, 'float', { type: 'float', value: '5' }],
  ])('a type change %s', (_name, row, type, expected) => {
    expect(withParamType({ optStep: '1', optMax: '9', ...row }, type)).toEqual({ optStep: '1', optMax: '9', ...expected });
  });

  it.each([
    [{ inputParam_FAST: 'x', auth: 'y' }, true, 'script'],
    [{ inputParam_FAST: 'x' }, false, undefined],
    [{ endDate: 'x', symbol: 'y' }, true, 'symbolData'],
    [{ risk: 'x' }, false, 'simulation'],
    [{}, true, undefined],
  ])('errors %j with a Script tab %s open %s', (errors, hasScript, tab) => {
    expect(firstErroneousTab(errors, hasScript)).toBe(tab);
  });

  it.each([
    [[], 'fundamentals/AAPL.json.gz'],
    [['MSFT.json.gz', 'aapl.json.gz', 'AAPL.json.gz'], 'aapl.json.gz'],
    [['KO.json.gz', 'fundamentals/AAPL.json.gz'], 'fundamentals/AAPL.json.gz'],
    [['KO.json.gz'], 'fundamentals/AAPL.json.gz'],
  ])('the default fundamentals file of %j is %s', (catalog, expected) => {
    expect(defaultFundamentalsPickerValue(catalog)).toBe(expected);
  });
});

describe('continueBacktestForm', () => {
  const keyPair = { id: 'a', apiKey: 'PKKEY', secret: 'shh', torvane_active: true } as TradingAccount;
  const keyOnly = { id: 'b', apiKey: 'PKKEY', torvane_active: true } as TradingAccount;
  const oauth = { id: 'c', alpaca_auth: 'oauth', zv_oauth_link_id: 'link-1', torvane_active: true } as TradingAccount;
  const form: BacktestForm = {
    ...defaults,
    symbols: ['aapl', 'MSFT'],
    startDate: '2024-01-02',
    endDate: '2024-03-01',
    includeFactors: false,
    minBars: '30',
    inputParamsByName: {
      SLOW: { type: ' float ', value: ' 2.5 ', optStep: '', optMax: '' },
      FAST: { type: 'int', value: '3', optStep: '1', optMax: '9' },
      GONE: { type: 'int', value: 'x', optStep: '', optMax: '' },
    },
  };
  const context = (changes: Partial<ContinueContext> = {}): ContinueContext => ({
    paramNames: ['FAST', 'SLOW'],
    activeAccount: keyPair,
    sessionToken: 'session',
    ...changes,
  });

  it('builds the single run: the payload with the inputs in discovery order, trimmed', () => {
    const outcome = continueBacktestForm(form, context());
    expect(outcome).toEqual({
      ok: true,
      submission: {
        type: 'single',
        payload: {
          symbol: ['AAPL', 'MSFT'],
          account: { starting_balance: 100000 },
          ohlcv: {
            source: 'alpaca',
            warmup_bars: 45,
            alpaca: {
              api_key: 'PKKEY',
              secret: 'shh',
              symbol: ['AAPL', 'MSFT'],
              timeframe_ui: '1D',
              asset_type: 'equity',
              start_date: '2024-01-02',
              end_date: '2024-03-01',
              min_bars: 30,
            },
          },
          inputs: [
            { name: 'FAST', type: 'int', value: '3' },
            { name: 'SLOW', type: 'float', value: '2.5' },
          ],
        },
      },
    });
  });

  it('sends no inputs without parameters; b2 sends no min_bars; fundamentals and factors go with the token', () => {
    const outcome = continueBacktestForm(
      {
        ...form,
        ohlcvSource: 'b2',
        timeframeB2: 'w',
        includeFactors: true,
        includeFundamentals: true,
        fundamentalsPickerValues: ['fundamentals/AAPL.json.gz'],
      },
      context({ paramNames: [], activeAccount: undefined }),
    );
    expect(outcome.ok).toBe(true);
    const payload = outcome.ok && outcome.submission.type === 'single' ? outcome.submission.payload : undefined;
    expect(payload?.inputs).toBeUndefined();
    expect(payload?.ohlcv).toEqual({
      source: 'b2',
      warmup_bars: 45,
      b2: {
        token: 'session',
        symbol: ['AAPL', 'MSFT'],
        timeframe_ui: 'w',
        start_date: '2024-01-02',
        end_date: '2024-03-01',
      },
    });
    expect(payload?.fundamentals).toEqual({ token: 'session', path: 'fundamentals/AAPL.json.gz', primary: 'AAPL' });
    expect(payload?.factors).toEqual({ token: 'session', baseUrl: remoteServerBaseUrl.replace(/\/+$/, '') });
  });

  it('an OAuth account gives the token form of the broker block, its token fetched at run time', () => {
    const outcome = continueBacktestForm(form, context({ activeAccount: oauth }));
    const payload = outcome.ok && outcome.submission.type === 'single' ? outcome.submission.payload : undefined;
    expect(payload?.ohlcv).toMatchObject({ alpaca: { oauth_token: '', paper: true } });
  });

  it.each<[string, Partial<BacktestForm>, Partial<ContinueContext>, Record<string, string>, string | undefined]>([
    [
      'parameter checks come first and stop',
      {
        inputParamsByName: {
          FAST: { type: ' ', value: '3', optStep: '', optMax: '' },
          SLOW: { type: 'float', value: '', optStep: '', optMax: '' },
        },
        symbols: [],
      },
      {},
      { inputParam_FAST: 'Type is required.', inputParam_SLOW: 'Value is required.' },
      undefined,
    ],
    [
      'then the form, with its auth text as a toast',
      { ohlcvSource: 'b2', endDate: '' },
      { paramNames: [], sessionToken: undefined },
      {
        auth: 'Sign in to Orvantelix to use built-in market data (no Alpaca account connected).',
        endDate: 'End date is required.',
      },
      'Sign in to Orvantelix to use built-in market data (no Alpaca account connected).',
    ],
    [
      'then the account of the broker feed: key only',
      {},
      { activeAccount: keyOnly },
      { auth: CONNECT_ALPACA_TEXT },
      CONNECT_ALPACA_TEXT,
    ],
    ['no active account', {}, { activeAccount: undefined }, { auth: CONNECT_ALPACA_TEXT }, CONNECT_ALPACA_TEXT],
  ])('%s', (_name, changes, contextChanges, errors, toast) => {
    expect(continueBacktestForm({ ...form, ...changes }, context(contextChanges))).toEqual({
      ok: false,
      errors,
      ...(toast !== undefined ? { toast } : {}),
    });
  });
});

describe('continueBacktestForm with the optimisation switch on', () => {
  const keyPair = { id: 'a', apiKey: 'PKKEY', secret: 'shh', torvane_active: true } as TradingAccount;
  const context: ContinueContext = { paramNames: ['FAST', 'SLOW'], activeAccount: keyPair, sessionToken: 'session' };
  const row = (value: string, optStep: string, optMax: string, type = 'int') => ({ type, value, optStep, optMax });
  const form: BacktestForm = {
    ...defaults,
    symbols: ['MSFT'],
    startDate: '2024-01-02',
    endDate: '2024-03-01',
    optimize: true,
    inputParamsByName: { FAST: row('3', '3', '9'), SLOW: row(' 2.5 ', '0.5', '3', 'float') },
  };
  // A search run's payload is exactly the single run of the same form holding that run's values.
  const singlePayload = (fast: string, slow: string) => {
    const outcome = continueBacktestForm(
      {
        ...form,
        optimize: false,
        inputParamsByName: { FAST: row(fast, '', ''), SLOW: row(slow, '', '', 'float') },
      },
      context,
    );
    if (!outcome.ok || outcome.submission.type !== 'single') throw new Error('no single run');
    return outcome.submission.payload;
  };

  it('brute force: the grid runs in combination order, first name slowest, labels in name order', () => {
    const outcome = continueBacktestForm(form, context);
    if (!outcome.ok || outcome.submission.type !== 'optimization') throw new Error('no grid submission');
    const combos = [
      ['3', '2.5'],
      ['3', '3'],
      ['6', '2.5'],
      ['6', '3'],
      ['9', '2.5'],
      ['9', '3'],
    ] as const;
    expect(outcome.submission.runs).toEqual(
      combos.map(([fast, slow]) => ({ label: `FAST=${fast}, SLOW=${slow}`, payload: singlePayload(fast, slow) })),
    );
  });

  it('genetic: the base arguments, the genes and the settings read from the texts; an unknown metric is the default', () => {
    const outcome = continueBacktestForm(
      {
        ...form,
        optimizeMode: 'genetic',
        geneticPopulationSize: '8',
        geneticGenerations: ' 3 ',
        geneticElitism: '1',
        geneticCrossoverRate: '0.5',
        geneticMutationRate: '.2',
        geneticFitnessMetric: 'luck',
        geneticSeed: '  seed-1 ',
      },
      context,
    );
    if (!outcome.ok || outcome.submission.type !== 'genetic_optimization') throw new Error('no genetic submission');
    const { payloadBase, genetic } = outcome.submission;
    expect(genetic).toEqual({
      paramNames: ['FAST', 'SLOW'],
      genes: [
        { name: 'FAST', type: 'int', alleles: ['3', '6', '9'] },
        { name: 'SLOW', type: 'float', alleles: ['2.5', '3'] },
      ],
      populationSize: 8,
      generations: 3,
      elitism: 1,
      crossoverRate: 0.5,
      mutationRate: 0.2,
      fitnessMetric: 'sharpe_ratio',
      seed: 'seed-1',
    });
    expect(payloadBase).not.toHaveProperty('inputs');
    expect(payloadBase).toMatchObject({ source: 'alpaca', symbols: ['MSFT'], startDate: '2024-01-02' });
  });

  it('a chosen metric of the list is kept', () => {
    const outcome = continueBacktestForm(
      { ...form, optimizeMode: 'genetic', geneticFitnessMetric: 'calmar_ratio' },
      context,
    );
    expect(
      outcome.ok && outcome.submission.type === 'genetic_optimization' && outcome.submission.genetic.fitnessMetric,
    ).toBe('calmar_ratio');
  });

  it('a script without parameters still submits its single run', () => {
    const outcome = continueBacktestForm(form, { ...context, paramNames: [] });
    expect(outcome.ok && outcome.submission.type).toBe('single');
  });

  it.each<[string, Partial<BacktestForm>, string]>([
    [
      'more than 256 combinations',
      { inputParamsByName: { FAST: row('1', '1', '20'), SLOW: row('1', '1', '13', 'float') } },
      tooManyCombinationsText(260),
    ],
    ['no grid points', { inputParamsByName: { FAST: row('5', '1', '1'), SLOW: row('1', '1', '2') } }, NO_GRID_POINTS_TEXT],
    [
      'a numeric row without its step',
      { inputParamsByName: { FAST: row('5', '', '9'), SLOW: row('1', '1', '2') } },
      'Step is required for "FAST" when optimizing numeric parameters.',
    ],
    [
      'population × generations over 400',
      { optimizeMode: 'genetic', geneticPopulationSize: '20', geneticGenerations: '21' },
      'Population × generations (420) exceeds 400. Reduce either value.',
    ],
    // The other genetic refusals are the search helper's own; one shows the genetic path reports them too.
  ])('refuses %s under the search settings', (_name, changes, message) => {
    expect(continueBacktestForm({ ...form, ...changes }, context)).toEqual({ ok: false, errors: { optimization: message } });
  });

  it('the parameter table is checked before the search', () => {
    const outcome = continueBacktestForm(
      { ...form, inputParamsByName: { FAST: row('', '1', '9'), SLOW: row('1', '1', '2') } },
      context,
    );
    expect(outcome).toEqual({ ok: false, errors: { inputParam_FAST: 'Value is required.' } });
  });
});
