import { describe, expect, it } from 'vitest';
import {
  buildBulkStartPayload,
  bulkPresetSettings,
  formWithPreset,
  bulkAlgoItems,
  bulkEditorTabItems,
  catalogSymbolItems,
  cryptoHint,
  defaultBulkRunForm,
  firstBulkEditorTabWithError,
  formFromSavedRun,
  fullUniversePeriodHint,
  fundamentalsPathsWhenOn,
  hasSavedRun,
  scriptFromBundle,
  scriptFromSavedRun,
  stocksHint,
  updateInputRow,
  validateBulkRunForm,
  type BulkRunFormState,
} from './bulkRunForm';
import { emptyBulkFormErrors } from '../hub/runPayloads';
import type { ChartTab } from '../../markets';

const script = {
  code: 'from orvantelix.inputs import params\nx = params.LOOKBACK\n',
  entry_filename: 'main.py',
  workspace_modules: [],
};
const form = (over: Partial<BulkRunFormState> = {}): BulkRunFormState => ({ ...defaultBulkRunForm(), ...over });
const base = {
  script,
  paramNames: [] as string[],
  alpaca: { api_key: 'k', secret: 's' },
  paper: true,
  remoteBaseUrl: 'http://127.0.0.1:9/',
  newId: () => 'fresh-id',
};
const savedRun = (over: Record<string, unknown> = {}) => ({
  bulk_run_id: ' kept-id ',
  code: 'print(1)',
  entry_filename: ' main.py ',
  workspace_modules: [
    { filename: ' util.py ', content: 'x=1' },
    { filename: ' ', content: 'dropped' },
  ],
  ...over,
});

describe('the start record', () => {
  it.each([
    ['new run: fixed warm-up, feed and fresh id', {}, null, { bulk_run_id: 'fresh-id', warmup_bars: 200, data_feed: 'iex' }],
    ['edit keeps the saved id', {}, savedRun(), { bulk_run_id: 'kept-id' }],
    ['edit without a saved id gets a fresh one', {}, savedRun({ bulk_run_id: '  ' }), { bulk_run_id: 'fresh-id' }],
    ['warm-up above the cap is clamped', {}, savedRun({ warmup_bars: 20000 }), { warmup_bars: 10000 }],
    ['negative warm-up is clamped', {}, savedRun({ warmup_bars: -5 }), { warmup_bars: 0 }],
    ['fractional warm-up is rounded down', {}, savedRun({ warmup_bars: 37.9 }), { warmup_bars: 37 }],
    ['warm-up as text counts as none', {}, savedRun({ warmup_bars: '50' }), { warmup_bars: 200 }],
    ['saved feed is lower-cased', {}, savedRun({ data_feed: ' SIP ' }), { data_feed: 'sip' }],
    ['an empty saved feed is iex', {}, savedRun({ data_feed: '' }), { data_feed: 'iex' }],
    [
      'all stocks',
      { targetScope: 'all_stocks', selectedStocks: ['AAPL'] },
      null,
      { target_mode: 'all_equity', asset_type: 'equity', equity_symbols: [] },
    ],
    [
      'all crypto',
      { targetScope: 'all_crypto', selectedCrypto: ['BTC/USD'] },
      null,
      { target_mode: 'all_crypto', asset_type: 'crypto', crypto_symbols: [] },
    ],
    [
      'selected pairs only are crypto',
      { targetScope: 'selected', selectedCrypto: ['BTC/USD', 'ETH/USD'] },
      null,
      { target_mode: 'listed', asset_type: 'crypto', crypto_symbols: ['BTC/USD', 'ETH/USD'] },
    ],
    [
      'a stock and a pair are equity',
      { targetScope: 'selected', selectedStocks: ['AAPL'], selectedCrypto: ['BTC/USD'] },
      null,
      { asset_type: 'equity', equity_symbols: ['AAPL'] },
    ],
    ['decimals of the period are kept', { periodMinutes: ' 0.5 ' }, null, { period_minutes: 0.5 }],
    ['timer 2500 is sent', { timerIntervalMs: '2500' }, null, { timer_interval_ms: 2500 }],
    ['an empty timeframe is daily', { timeframeUi: ' ' }, null, { timeframe_ui: '1D' }],
  ])('%s', (_name, over, saved, expected) => {
    const payload = buildBulkStartPayload({ ...base, form: form(over), saved });
    expect(payload).toMatchObject(expected);
    expect(payload.account).toEqual({ starting_balance: 100000 });
  });

  it('takes the script from the saved run in edit mode', () => {
    const saved = savedRun();
    const payload = buildBulkStartPayload({ ...base, form: form(), saved, script: scriptFromSavedRun(saved)! });
    expect(payload).toMatchObject({
      code: 'print(1)',
      entry_filename: 'main.py',
      workspace_modules: [{ filename: 'util.py', content: 'x=1' }],
    });
  });

  it.each([['0'], [''], ['abc']])('timer %j sends no timer field', (timer) => {
    expect(buildBulkStartPayload({ ...base, form: form({ timerIntervalMs: timer }) })).not.toHaveProperty(
      'timer_interval_ms',
    );
  });

  it('sends inputs in script order only when the script has parameters', () => {
    const rows = { LOOKBACK: { type: ' int ', value: ' 20 ' }, B: { type: '', value: 'x' } };
    expect(buildBulkStartPayload({ ...base, form: form({ inputRows: rows }) })).not.toHaveProperty('inputs');
    expect(
      buildBulkStartPayload({ ...base, paramNames: ['LOOKBACK', 'B'], form: form({ inputRows: rows }) }).inputs,
    ).toEqual([
      { name: 'LOOKBACK', type: 'int', value: '20' },
      { name: 'B', type: 'str', value: 'x' },
    ]);
  });

  it.each([
    ['no token: neither block', '', { includeFundamentals: true, includeFactors: true }, undefined, undefined],
    ['factors on', 'tok', { includeFactors: true }, undefined, { token: 'tok', baseUrl: 'http://127.0.0.1:9' }],
    ['factors off', 'tok', { includeFactors: false }, undefined, undefined],
    [
      'fundamentals on, all stocks, no path: the default AAPL file',
      'tok',
      { includeFundamentals: true, includeFactors: false },
      { token: 'tok', path: 'fundamentals/AAPL.json.gz', primary: 'AAPL' },
      undefined,
    ],
    [
      'fundamentals of two chosen stocks',
      'tok',
      { includeFundamentals: true, includeFactors: false, targetScope: 'selected', selectedStocks: ['MSFT', 'NVDA'] },
      { token: 'tok', primary: 'MSFT', symbol: ['MSFT', 'NVDA'] },
      undefined,
    ],
    [
      'fundamentals off',
      'tok',
      { includeFundamentals: false, includeFactors: false, fundamentalsPickerValues: ['fundamentals/X.json.gz'] },
      undefined,
      undefined,
    ],
  ])('%s', (_name, token, over, fundamentals, factors) => {
    const payload = buildBulkStartPayload({ ...base, form: form(over), sessionToken: token });
    if (fundamentals) expect(payload.fundamentals).toMatchObject(fundamentals);
    else expect(payload).not.toHaveProperty('fundamentals');
    if (factors) expect(payload.factors).toEqual(factors);
    else expect(payload).not.toHaveProperty('factors');
  });

  it('keeps the field order of the record', () => {
    const keys = Object.keys(
      buildBulkStartPayload({ ...base, paramNames: ['A'], form: form({ timerIntervalMs: '5' }), sessionToken: 't' }),
    );
    expect(keys).toEqual([
      'bulk_run_id',
      'code',
      'entry_filename',
      'workspace_modules',
      'alpaca',
      'paper',
      'account',
      'period_minutes',
      'target_mode',
      'equity_symbols',
      'crypto_symbols',
      'asset_type',
      'data_feed',
      'warmup_bars',
      'timeframe_ui',
      'inputs',
      'timer_interval_ms',
      'factors',
    ]);
  });

  it('reads a bundle script with its files', () => {
    const artifact = {
      entryFlatFilename: 'main.py',
      files: [{ flatFilename: 'a.py', content: 'x' }, { flatFilename: 'b.py' }],
    };
    expect(scriptFromBundle(artifact, 'code')).toEqual({
      code: 'code',
      entry_filename: 'main.py',
      workspace_modules: [
        { filename: 'a.py', content: 'x' },
        { filename: 'b.py', content: '' },
      ],
    });
    expect(scriptFromBundle(artifact, null)).toBeNull();
  });
});

describe('the saved run in the form', () => {
  it.each([
    [
      'all crypto drops saved symbols',
      { target_mode: 'all_crypto', equity_symbols: ['AAPL'] },
      { targetScope: 'all_crypto', selectedStocks: [], selectedCrypto: [] },
    ],
    [
      'an unknown mode is selected',
      { target_mode: 'weird', equity_symbols: [' aapl ', ''] },
      { targetScope: 'selected', selectedStocks: ['AAPL'] },
    ],
    ['no mode is listed', {}, { targetScope: 'selected' }],
    ['capital mode', { target_mode: 'ALL_EQUITY' }, { targetScope: 'all_stocks' }],
    [
      'period kept, bad timeframe daily',
      { period_minutes: 15, timeframe_ui: '2Min' },
      { periodMinutes: '15', timeframeUi: '1D' },
    ],
    [
      'unusable period and timer',
      { period_minutes: 'x', timer_interval_ms: -3 },
      { periodMinutes: '60', timerIntervalMs: '' },
    ],
    [
      'timer rounded down',
      { timer_interval_ms: 2500.7, timeframe_ui: '5Min' },
      { timerIntervalMs: '2500', timeframeUi: '5Min' },
    ],
    [
      'fundamentals and factors',
      { fundamentals: { path: 'fundamentals/MSFT.json.gz' }, factors: {} },
      { includeFundamentals: true, includeFactors: true, fundamentalsPickerValues: ['fundamentals/MSFT.json.gz'] },
    ],
    ['no blocks', { fundamentals: 'x' }, { includeFundamentals: false, includeFactors: false }],
  ])('%s', (_name, saved, expected) => {
    expect(formFromSavedRun({ code: 'x', ...saved }, {}).form).toMatchObject(expected);
  });

  it('rows come from the saved inputs, then the defaults, then {int, empty}', () => {
    const code = 'from ide.inputs import params\na = params.A\nb = params.B\nc = params.C\n';
    const { paramNames, form: filled } = formFromSavedRun(
      { code, inputs: [{ name: 'A', type: '', value: 5 }] },
      { B: { type: 'float', value: '1.5' } },
    );
    expect(paramNames).toEqual(['A', 'B', 'C']);
    expect(filled.inputRows).toEqual({
      A: { type: 'str', value: '5' },
      B: { type: 'float', value: '1.5' },
      C: { type: 'int', value: '' },
    });
  });

  it('counts an empty answer as no saved run', () => {
    expect([hasSavedRun({}), hasSavedRun(null), hasSavedRun([]), hasSavedRun({ code: '' })]).toEqual([
      false,
      false,
      false,
      true,
    ]);
  });
});

describe('validation and tab errors', () => {
  const valid = {
    form: form({ algoId: '/w/a.morvex.json' }),
    isEdit: false,
    algoOptionCount: 1,
    algoParamsError: null,
    paramNames: [],
  };

  it.each([
    ['no bundle anywhere', { algoOptionCount: 0 }, { algorithm: 'No algorithm bundles are available yet.' }],
    ['no bundle chosen', { form: form() }, { algorithm: 'Select an algorithm bundle.' }],
    [
      'bundle params failed',
      { algoParamsError: 'Invalid JSON.' },
      { algorithm: 'Fix the bundle or environment issue above before running.' },
    ],
    [
      'edit without saved script',
      { isEdit: true, savedCode: '  ' },
      { algorithm: 'Saved bulk script is not available. Wait until the run has persisted, then try again.' },
    ],
    ['bad scope', { form: form({ algoId: 'a', targetScope: 'x' }) }, { targets: 'Choose a target scope.' }],
    ['empty period', { form: form({ algoId: 'a', periodMinutes: ' ' }) }, { period: 'Enter the period in minutes.' }],
    ['zero period', { form: form({ algoId: 'a', periodMinutes: '0' }) }, { period: 'Period must be a positive number.' }],
    [
      'negative period',
      { form: form({ algoId: 'a', periodMinutes: '-5' }) },
      { period: 'Period must be a positive number.' },
    ],
    ['bad timeframe', { form: form({ algoId: 'a', timeframeUi: '2Min' }) }, { timeframe: 'Choose an OHLCV timeframe.' }],
    [
      'period with an exponent',
      { form: form({ algoId: 'a', periodMinutes: '1e3' }) },
      { period: 'Write the number out in full, without an exponent.' },
    ],
    ['fractional timer', { form: form({ algoId: 'a', timerIntervalMs: '1.5' }) }, { timer: 'Enter a whole number.' }],
    [
      'empty selection',
      { form: form({ algoId: 'a', targetScope: 'selected' }) },
      { selection: 'Select at least one stock or one crypto pair.' },
    ],
  ])('%s', (_name, over, expected) => {
    const result = validateBulkRunForm({ ...valid, ...over });
    expect(result.ok).toBe(false);
    expect(result.formErrors).toEqual({ ...emptyBulkFormErrors, ...expected });
  });

  it('passes a half-minute period and a valid form', () => {
    expect(validateBulkRunForm({ ...valid, form: form({ algoId: 'a', periodMinutes: '0.5' }) }).ok).toBe(true);
    expect(validateBulkRunForm({ ...valid, isEdit: true, savedCode: 'x', form: form() }).ok).toBe(true);
  });

  it('checks parameter rows', () => {
    const rows = {
      A: { type: 'int', value: '1,000' },
      B: { type: 'int', value: '1.5' },
      C: { type: 'bool', value: 'yes' },
      D: { type: 'str', value: '' },
    };
    const result = validateBulkRunForm({
      ...valid,
      paramNames: ['A', 'B', 'C', 'D', 'E'],
      form: form({ algoId: 'a', inputRows: rows }),
    });
    expect(result.paramFieldErrors).toEqual({
      B: 'Value must be a whole number (integer).',
      C: 'Value must be True or False.',
      D: 'Value is required.',
    });
  });

  it('shows the first tab in order and marks every tab with an error', () => {
    const result = validateBulkRunForm({
      ...valid,
      form: form({ algoId: 'a', periodMinutes: '', targetScope: 'selected' }),
    });
    const context = {
      formErrors: result.formErrors,
      paramFieldErrors: {},
      paramNames: [],
      algoParamsError: null,
      showAlgoParamsSection: false,
    };
    expect(firstBulkEditorTabWithError(context)).toBe('targets');
    expect(bulkEditorTabItems(context).map((tab) => [tab.label, tab.error])).toEqual([
      ['Algorithm', false],
      ['Targets', true],
      ['Schedule & data', true],
    ]);
  });

  it.each([
    ['a field error', { paramFieldErrors: { A: 'x' }, paramNames: ['A'] }, 'algorithm'],
    ['a field error of an old name', { paramFieldErrors: { Z: 'x' }, paramNames: ['A'] }, undefined],
    ['a load error with the section shown', { algoParamsError: 'bad', showAlgoParamsSection: true }, 'algorithm'],
    ['a load error with the section hidden', { algoParamsError: 'bad', showAlgoParamsSection: false }, undefined],
  ])('algorithm tab: %s', (_name, over, expected) => {
    const context = {
      formErrors: { ...emptyBulkFormErrors },
      paramFieldErrors: {},
      paramNames: [],
      algoParamsError: null,
      showAlgoParamsSection: false,
      ...over,
    };
    expect(firstBulkEditorTabWithError(context)).toBe(expected);
  });
});

describe('field rules, options and hints', () => {
  it('changes a row type to bool and back', () => {
    let rows = updateInputRow({ A: { type: 'int', value: '1,000' } }, 'A', { type: 'bool' });
    expect(rows.A).toEqual({ type: 'bool', value: 'true' });
    rows = updateInputRow(rows, 'A', { value: 'false' });
    expect(updateInputRow(rows, 'A', { type: 'bool' }).A?.value).toBe('false');
    expect(updateInputRow(rows, 'A', { type: 'int' }).A).toEqual({ type: 'int', value: '' });
    expect(updateInputRow({}, 'N', { value: '3' }).N).toEqual({ type: 'int', value: '3' });
  });

  it('fills fundamentals paths when turned on', () => {
    const items = [
      { id: 'MSFT.json.gz', label: 'MSFT' },
      { id: 'AAPL.json.gz', label: 'AAPL' },
    ];
    expect(fundamentalsPathsWhenOn(form({ targetScope: 'selected', selectedStocks: ['MSFT', 'XYZ'] }), items)).toEqual([
      'MSFT.json.gz',
      'fundamentals/XYZ.json.gz',
    ]);
    expect(fundamentalsPathsWhenOn(form(), items)).toEqual(['AAPL.json.gz']);
    expect(fundamentalsPathsWhenOn(form(), [])).toEqual(['fundamentals/AAPL.json.gz']);
    expect(fundamentalsPathsWhenOn(form({ fundamentalsPickerValues: ['kept'] }), items)).toEqual(['kept']);
  });

  it('joins chart algos and workspace bundles, first entry per path, sorted by label', () => {
    const tabs = [
      {
        tabId: 't',
        orvantelixAlgos: [
          { bundlePath: ' /w/b.morvex.json ', label: '' },
          { bundlePath: '', label: 'none' },
        ],
      },
    ] as unknown as ChartTab[];
    const items = bulkAlgoItems(tabs, [
      { fullPath: '/w/b.morvex.json', relativePath: 'b.morvex.json', label: 'Zed' },
      { fullPath: '/w/a.morvex.json', relativePath: 'a.morvex.json', label: 'alpha' },
    ]);
    expect(items).toEqual([
      { id: '/w/a.morvex.json', label: 'alpha', supportingText: 'a.morvex.json' },
      { id: '/w/b.morvex.json', label: 'b', supportingText: '/w/b.morvex.json' },
    ]);
  });

  it('builds catalogue options of stocks and pairs', () => {
    const entries = ['msft.json.gz', 'AAPL.JSON', 'BTC/USD', '', 'aapl.json.gz'];
    expect(catalogSymbolItems(entries, 'equity').map((item) => item.id)).toEqual(['AAPL', 'MSFT']);
    expect(catalogSymbolItems(entries, 'crypto').map((item) => item.id)).toEqual(['BTC/USD']);
  });

  it.each([
    [{ loading: true, error: 'e' }, false, 0, 'Loading equity symbols…', 'Loading crypto symbols…'],
    [{ loading: false, error: 'e' }, true, 0, 'e', 'e'],
    [{ loading: false }, true, 0, 'Loading symbol catalog…', 'Loading symbol catalog…'],
    [
      { loading: false },
      false,
      0,
      'No stock list yet (sign in with a trading account or wait for the fundamentals catalog).',
      'No crypto list yet.',
    ],
    [{ loading: false }, false, 3, undefined, undefined],
  ])('hints of %j', (list, catalogLoading, count, stock, crypto) => {
    expect(stocksHint(list, catalogLoading, count)).toBe(stock);
    expect(cryptoHint(list, catalogLoading, count)).toBe(crypto);
  });

  it('shows the full-universe hint only for every symbol of both lists', () => {
    const all = form({ targetScope: 'selected', selectedStocks: ['A', 'B'], selectedCrypto: ['X/Y'] });
    expect(fullUniversePeriodHint(all, 2, 1)).toBeDefined();
    expect(fullUniversePeriodHint({ ...all, selectedStocks: ['A'] }, 2, 1)).toBeUndefined();
    expect(fullUniversePeriodHint(form({ targetScope: 'all_crypto' }), 0, 0)).toBeDefined();
  });
});

describe('presets', () => {
  const context = {
    paramNames: ['A'],
    stockIds: new Set(['AAPL']),
    cryptoIds: new Set(['BTC/USD']),
    workspaceBundlePaths: new Set(['/w/a.morvex.json']),
    defaults: {},
  };
  const settings = {
    algoId: '/w/a.morvex.json',
    targetScope: 'selected',
    selectedStocks: ['aapl'],
    periodMinutes: '15',
    timeframeUi: '5Min',
    inputParams: { A: { type: 'float', value: '2.5' } },
  };

  it('applies the bundle, targets, schedule and parameters in new mode', () => {
    expect(formWithPreset(form({ algoId: '' }), settings, { ...context, isEdit: false })).toMatchObject({
      algoId: '/w/a.morvex.json',
      targetScope: 'selected',
      selectedStocks: ['AAPL'],
      periodMinutes: '15',
      timeframeUi: '5Min',
      inputRows: { A: { type: 'float', value: '2.5' } },
    });
  });

  it('never applies the bundle in edit mode, nor one outside the workspace folder', () => {
    expect(formWithPreset(form({ algoId: '/old' }), settings, { ...context, isEdit: true })).toMatchObject({
      algoId: '/old',
      periodMinutes: '15',
    });
    const chartOnly = { ...settings, algoId: '/chart/b.morvex.json' };
    expect(formWithPreset(form({ algoId: '/old' }), chartOnly, { ...context, isEdit: false }).algoId).toBe('/old');
  });

  it('saves only set values, stocks upper-cased', () => {
    const saved = bulkPresetSettings(
      form({
        algoId: ' /w/a ',
        targetScope: 'selected',
        selectedStocks: ['msft'],
        inputRows: { A: { type: 'int', value: '3' } },
      }),
    );
    expect(saved).toMatchObject({
      algoId: '/w/a',
      targetScope: 'selected',
      selectedStocks: ['MSFT'],
      periodMinutes: '60',
      inputParams: { A: { type: 'int', value: '3' } },
    });
    expect(saved).not.toHaveProperty('selectedCrypto');
  });
});
