import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { joinPathParts } from '../../frame/shell/testing/pathDouble';
import { RunConfigFileActions } from './RunConfigFileActions';
import {
  joinWorkspacePath,
  loadRunConfigFromWorkspace,
  saveRunConfigToWorkspace,
  type RunConfigFileDeps,
} from './runConfigFiles';
import {
  applyBacktestPreset,
  applyBulkForwardPreset,
  applyChartForwardPreset,
  backtestPresetSettings,
  bulkForwardPresetSettings,
  chartForwardPresetSettings,
  classifySymbolsToTargets,
  isRunConfigPreset,
  mergeParamValues,
  normalizePresetParams,
  parseRunConfigPreset,
  runConfigDefaultFileName,
  serializeRunConfigPreset,
  timeframeB2FromUi,
  timeframeUiFromB2,
  type RunConfigPresetSettings,
} from './runConfigPreset';

// The chart's timeframe keys, as the chart hands them to the appliers.
const chartTimeframes = ['1Min', '5Min', '15Min', '30Min', '1Hour', '4Hour', '1D', '1Week'].map((key) => ({ key }));

const UNRECOGNIZED = 'Unrecognized config format (expected orvantelix-run-config-v1).';

describe('the preset file', () => {
  it.each([
    { text: '', error: 'File is empty.' },
    { text: ' \n\t ', error: 'File is empty.' },
    { text: 42, error: 'File is empty.' },
    { text: '{bad', error: 'File is not valid JSON.' },
    { text: '[]', error: UNRECOGNIZED },
    { text: '{"format":"orvantelix-run-config-v1"}', error: UNRECOGNIZED },
    { text: '{"format":"orvantelix-run-config-v1","settings":null}', error: UNRECOGNIZED },
    { text: '{"format":"orvantelix-run-config-v1","settings":[]}', error: UNRECOGNIZED },
    { text: '{"format":"orvantelix-run-config-v2","settings":{}}', error: UNRECOGNIZED },
  ])('refuses $text', ({ text, error }) => {
    expect(parseRunConfigPreset(text)).toEqual({ ok: false, error });
  });

  it('writes format, savedFrom, savedAt and settings, two-space indented, and reads them back', () => {
    const text = serializeRunConfigPreset(
      'bulk_forward',
      { periodMinutes: '5' },
      new Date(Date.UTC(2026, 0, 2, 3, 4, 5, 6)),
    );
    expect(text).toBe(
      JSON.stringify(
        {
          format: 'orvantelix-run-config-v1',
          savedFrom: 'bulk_forward',
          savedAt: '2026-01-02T03:04:05.006Z',
          settings: { periodMinutes: '5' },
        },
        null,
        2,
      ),
    );
    const parsed = parseRunConfigPreset(text);
    expect(parsed.ok && parsed.config.settings).toEqual({ periodMinutes: '5' });
    expect(isRunConfigPreset({ format: 'orvantelix-run-config-v1', settings: {} })).toBe(true);
    expect(isRunConfigPreset(null)).toBe(false);
  });

  it.each([
    { kind: 'backtest', name: 'backtest-config.zvs' },
    { kind: 'bulk_forward', name: 'bulk-forward-config.zvs' },
    { kind: 'chart_forward', name: 'chart-forward-config.zvs' },
    { kind: 'other', name: 'run-config.zvs' },
    { kind: 'toString', name: 'run-config.zvs' },
  ])('the default name of $kind is $name', ({ kind, name }) => {
    expect(runConfigDefaultFileName(kind)).toBe(name);
  });
});

describe('the settings builders', () => {
  it('backtest: cleaned lists, text keys even when empty, booleans, parameters with their optimisation fields', () => {
    expect(
      backtestPresetSettings({
        symbols: [' aapl ', '', 7],
        assetType: 'equity',
        startDate: '2024-01-01',
        endDate: '',
        warmupBars: 20,
        timeframeAlpaca: '1D',
        optimize: false,
        includeFactors: true,
        includeFundamentals: 'yes',
        fundamentalsPickerValues: [' fundamentals/AAPL.json.gz ', ''],
        inputParamsByName: {
          fast: { type: ' int ', value: 5, optStep: '1', optMax: '9' },
          flag: { value: undefined },
          '': { type: 'int', value: '1' },
          bad: 'x',
        },
        unrelated: 'x',
      }),
    ).toEqual({
      symbols: ['aapl', '7'],
      assetType: 'equity',
      startDate: '2024-01-01',
      endDate: '',
      timeframeAlpaca: '1D',
      optimize: false,
      includeFactors: true,
      fundamentalsPickerValues: ['fundamentals/AAPL.json.gz'],
      inputParams: { fast: { type: 'int', value: '5', optStep: '1', optMax: '9' }, flag: { type: 'str', value: '' } },
    });
  });

  it('bulk: trimmed id and scope, upper-cased stocks, no optimisation fields', () => {
    expect(
      bulkForwardPresetSettings({
        algoId: ' /ws/trend.morvex.json ',
        targetScope: ' selected ',
        selectedStocks: ['aapl', ' msft '],
        selectedCrypto: ['BTC/USD'],
        periodMinutes: '15',
        timeframeUi: '1Hour',
        timerIntervalMs: '1000',
        includeFundamentals: false,
        inputRows: { fast: { type: 'int', value: '5', optStep: '1', optMax: '9' } },
      }),
    ).toEqual({
      algoId: '/ws/trend.morvex.json',
      targetScope: 'selected',
      selectedStocks: ['AAPL', 'MSFT'],
      selectedCrypto: ['BTC/USD'],
      periodMinutes: '15',
      timeframeUi: '1Hour',
      timerIntervalMs: '1000',
      includeFundamentals: false,
      inputParams: { fast: { type: 'int', value: '5' } },
    });
    expect(bulkForwardPresetSettings({ algoId: '  ', targetScope: 'everything', selectedStocks: [] })).toEqual({});
  });

  it('chart: no optStep or optMax even when the form holds them; nothing for a form that is no object', () => {
    expect(
      chartForwardPresetSettings({
        rows: { fast: { type: 'int', value: '5', optStep: '1', optMax: '9' } },
        timerIntervalMs: '500',
        includeFactors: false,
        symbols: ['AAPL'],
      }),
    ).toEqual({ inputParams: { fast: { type: 'int', value: '5' } }, timerIntervalMs: '500', includeFactors: false });
    expect(chartForwardPresetSettings(null)).toEqual({});
    expect(backtestPresetSettings([])).toEqual({});
  });

  it('normalizes loaded parameters, skipping lists', () => {
    expect(normalizePresetParams({ a: { type: 'float', value: 1.5, optStep: '0.5', optMax: 3 }, b: [], c: null })).toEqual({
      a: { type: 'float', value: '1.5', optStep: '0.5' },
    });
    expect(normalizePresetParams([{ type: 'int' }])).toEqual({});
  });
});

describe('applying to the backtest dialog', () => {
  const form = {
    symbols: ['SPY'],
    assetType: 'equity',
    ohlcvSource: 'alpaca',
    timeframeAlpaca: '1D',
    timeframeB2: 'd',
    optimize: true,
    inputParamsByName: {
      fast: { type: 'int', value: '3', optStep: '', optMax: '' },
      other: { type: 'str', value: 'kept', optStep: '', optMax: '' },
    },
  };
  const alpaca = { paramNames: ['fast', 'slow'], dataSource: 'alpaca', chartTimeframes };
  const b2 = { paramNames: ['fast', 'slow'], dataSource: 'b2', chartTimeframes };

  it.each([
    {
      what: 'a bulk preset with AAPL, MSFT and BTC/USD sets those symbols as equity',
      settings: { targetScope: 'selected', selectedStocks: ['aapl', 'MSFT'], selectedCrypto: ['BTC/USD'] },
      options: alpaca,
      changes: { symbols: ['AAPL', 'MSFT', 'BTC/USD'], assetType: 'equity' },
    },
    {
      what: 'only the crypto pair sets crypto',
      settings: { targetScope: 'selected', selectedStocks: [], selectedCrypto: ['BTC/USD'] },
      options: alpaca,
      changes: { symbols: ['BTC/USD'], assetType: 'crypto' },
    },
    {
      what: '"all_stocks" leaves symbols and asset type',
      settings: { targetScope: 'all_stocks', selectedStocks: ['AAPL'] },
      options: alpaca,
      changes: {},
    },
    {
      what: 'a backtest preset gives its own symbols and asset type',
      settings: { symbols: [' btc/usd '], assetType: 'crypto' },
      options: alpaca,
      changes: { symbols: ['btc/usd'], assetType: 'crypto' },
    },
    {
      what: '1Week with source Alpaca',
      settings: { timeframeUi: '1Week' },
      options: alpaca,
      changes: { timeframeAlpaca: '1Week' },
    },
    { what: '1Week with source b2', settings: { timeframeUi: ' 1Week ' }, options: b2, changes: { timeframeB2: 'w' } },
    { what: '1Hour with source b2 changes nothing', settings: { timeframeUi: '1Hour' }, options: b2, changes: {} },
    {
      what: "the preset's b2 source decides over the dialog's",
      settings: { ohlcvSource: 'b2', timeframeUi: '1D' },
      options: alpaca,
      changes: { ohlcvSource: 'b2', timeframeB2: 'd' },
    },
    {
      what: 'an unknown source is not taken',
      settings: { ohlcvSource: 'yahoo', startDate: '2024-01-01' },
      options: alpaca,
      changes: { startDate: '2024-01-01' },
    },
    {
      what: 'with b2, an engine-data code is taken trimmed and lower-cased',
      settings: { timeframeB2: ' M ', timeframeAlpaca: '1Week' },
      options: b2,
      changes: { timeframeB2: 'm', timeframeAlpaca: '1Week' },
    },
    {
      what: 'with b2 and no code, the Alpaca timeframe maps',
      settings: { timeframeB2: 'x', timeframeAlpaca: '1Week' },
      options: b2,
      changes: { timeframeB2: 'x', timeframeAlpaca: '1Week' },
      after: { timeframeB2: 'w' },
    },
    {
      what: 'bool FALSE loads as false; an empty bool as true; undeclared parameters are ignored',
      settings: {
        inputParams: {
          fast: { type: 'bool', value: ' FALSE ' },
          slow: { type: 'bool', value: '' },
          unknown: { type: 'int', value: '1' },
        },
      },
      options: alpaca,
      changes: {
        inputParamsByName: {
          fast: { type: 'bool', value: 'false', optStep: '', optMax: '' },
          slow: { type: 'bool', value: 'true', optStep: '', optMax: '' },
          other: { type: 'str', value: 'kept', optStep: '', optMax: '' },
        },
      },
    },
    {
      what: 'a script parameter missing from the preset keeps its field or gets an empty int',
      settings: { inputParams: { slow: { type: 'int', value: '20', optStep: '5', optMax: '40' } } },
      options: alpaca,
      changes: {
        inputParamsByName: {
          fast: { type: 'int', value: '3', optStep: '', optMax: '' },
          slow: { type: 'int', value: '20', optStep: '5', optMax: '40' },
          other: { type: 'str', value: 'kept', optStep: '', optMax: '' },
        },
      },
    },
    {
      what: 'a script without parameters leaves the parameter fields',
      settings: { inputParams: { fast: { type: 'int', value: '9' } } },
      options: { paramNames: [], dataSource: 'alpaca', chartTimeframes },
      changes: {},
    },
    {
      what: 'flags, picker values and optimise are taken; a refused fundamentals path is not',
      settings: {
        includeFundamentals: true,
        includeFactors: 'yes',
        optimize: false,
        fundamentalsPickerValues: ['fundamentals/AAPL.json.gz', 'fundamentals/../../x'],
        fundamentalsExtraPaths: 'fundamentals/../../x',
      },
      options: alpaca,
      changes: { includeFundamentals: true, optimize: false, fundamentalsPickerValues: ['fundamentals/AAPL.json.gz'] },
    },
  ])('$what', ({ settings, options, changes, after }) => {
    const before = structuredClone(form);
    const next = applyBacktestPreset(settings, form, options);
    expect(next).toEqual({ ...form, ...changes, ...after });
    expect(form).toEqual(before);
  });
});

describe('applying to the bulk forward-run editor', () => {
  const form = {
    algoId: '/ws/current.morvex.json',
    targetScope: 'all_stocks',
    selectedStocks: [] as string[],
    selectedCrypto: [] as string[],
    timeframeUi: '1D',
    inputRows: { fast: { type: 'int', value: '3' } },
  };
  const options = {
    paramNames: ['fast', 'slow', 'mode'],
    chartTimeframes,
    stockIds: new Set(['AAPL']),
    cryptoIds: new Set(['BTC/USD', 'ETHUSD']),
    workspaceBundlePaths: new Set(['/ws/trend.morvex.json']),
    isEdit: false,
    globalDefaults: { slow: { type: 'float', value: '2.5' } },
  };

  it.each([
    {
      what: 'a backtest preset with AAPL and BTC/USD and no scope selects a stock and a crypto pair',
      settings: { symbols: ['AAPL', 'BTC/USD'], assetType: 'equity' },
      opts: options,
      changes: { targetScope: 'selected', selectedStocks: ['AAPL'], selectedCrypto: ['BTC/USD'] },
    },
    {
      what: 'with the scope "selected" only the selections are replaced',
      settings: { symbols: ['ethusd', 'msft'], assetType: 'crypto', targetScope: 'selected' },
      opts: options,
      changes: { targetScope: 'selected', selectedStocks: [], selectedCrypto: ['ETHUSD', 'MSFT'] },
    },
    {
      what: 'an "all" scope keeps it and ignores the symbols',
      settings: { symbols: ['AAPL'], targetScope: 'all_crypto', selectedStocks: [] },
      opts: options,
      changes: { targetScope: 'all_crypto', selectedStocks: [] },
    },
    {
      what: 'timeframeB2 m with a timeframeAlpaca that is no chart key leaves the timeframe',
      settings: { timeframeB2: 'm', timeframeAlpaca: '3Day' },
      opts: options,
      changes: {},
    },
    {
      what: 'timeframeB2 w gives 1Week',
      settings: { timeframeB2: ' W ' },
      opts: options,
      changes: { timeframeUi: '1Week' },
    },
    {
      what: 'a chart timeframe key of the backtest is taken',
      settings: { timeframeAlpaca: '4Hour', timeframeB2: 'd' },
      opts: options,
      changes: { timeframeUi: '4Hour' },
    },
    {
      what: 'a workspace bundle is taken in new mode',
      settings: { algoId: ' /ws/trend.morvex.json ' },
      opts: options,
      changes: { algoId: '/ws/trend.morvex.json' },
    },
    {
      what: 'a path outside the workspace bundles is ignored',
      settings: { algoId: '/tmp/x.morvex.json' },
      opts: options,
      changes: {},
    },
    {
      what: 'edit mode keeps its bundle',
      settings: { algoId: '/ws/trend.morvex.json' },
      opts: { ...options, isEdit: true },
      changes: {},
    },
    {
      what: 'forward defaults fill parameters the preset lacks; optimisation fields are dropped',
      settings: { inputParams: { fast: { type: ' int ', value: '8', optStep: '1', optMax: '9' }, extra: { value: '1' } } },
      opts: options,
      changes: {
        inputRows: {
          fast: { type: 'int', value: '8' },
          slow: { type: 'float', value: '2.5' },
          mode: { type: 'int', value: '' },
        },
      },
    },
    {
      what: 'a preset without parameters leaves the rows',
      settings: { periodMinutes: '30', timerIntervalMs: '100', includeFactors: true },
      opts: options,
      changes: { periodMinutes: '30', timerIntervalMs: '100', includeFactors: true },
    },
  ])('$what', ({ settings, opts, changes }) => {
    expect(applyBulkForwardPreset(settings, form, opts)).toEqual({ ...form, ...changes });
  });
});

describe('applying to the chart forward-test dialog', () => {
  const form = { rows: { fast: { type: 'int', value: '3' } }, timerIntervalMs: '1000', includeFactors: false };

  it('merges parameters with the forward defaults and ignores what it has no field for', () => {
    const settings: RunConfigPresetSettings = {
      inputParams: { fast: { type: 'int', value: '7', optStep: '1' } },
      timerIntervalMs: '250',
      includeFactors: true,
      fundamentalsPickerValues: ['AAPL'],
      symbols: ['MSFT'],
      timeframeUi: '1Week',
    };
    expect(
      applyChartForwardPreset(settings, form, { paramNames: ['fast', 'slow'], globalDefaults: { slow: { value: '4' } } }),
    ).toEqual({
      rows: { fast: { type: 'int', value: '7' }, slow: { type: 'int', value: '4' } },
      timerIntervalMs: '250',
      includeFactors: true,
      fundamentalsPickerValues: ['AAPL'],
    });
    expect(applyChartForwardPreset('x', form, { paramNames: ['fast'] })).toEqual(form);
  });
});

describe('the small rules', () => {
  it.each([
    {
      names: ['a', 'b', 'c'],
      defaults: { b: { type: '', value: '1' } },
      saved: [{ name: ' a ', type: '', value: 2 }],
      rows: { a: { type: 'str', value: '2' }, b: { type: 'int', value: '1' }, c: { type: 'int', value: '' } },
    },
    {
      names: ['a'],
      defaults: undefined,
      saved: [{ name: 'a', value: '1' }, { name: 'a', type: 'float', value: '2' }, { value: '3' }],
      rows: { a: { type: 'float', value: '2' } },
    },
  ])('mergeParamValues($names)', ({ names, defaults, saved, rows }) => {
    expect(mergeParamValues(names, defaults, saved)).toEqual(rows);
  });

  it.each([
    { symbols: [], assetType: 'equity', result: { targetScope: 'all_stocks', selectedStocks: [], selectedCrypto: [] } },
    {
      symbols: ['aapl', 'doge/usd'],
      assetType: 'equity',
      result: { targetScope: 'selected', selectedStocks: ['AAPL'], selectedCrypto: ['doge/usd'] },
    },
    {
      symbols: ['ethusd', 'zzz'],
      assetType: 'crypto',
      result: { targetScope: 'selected', selectedStocks: [], selectedCrypto: ['ETHUSD', 'ZZZ'] },
    },
    {
      symbols: ['zzz'],
      assetType: 'equity',
      result: { targetScope: 'selected', selectedStocks: ['ZZZ'], selectedCrypto: [] },
    },
  ])('classifySymbolsToTargets($symbols, $assetType)', ({ symbols, assetType, result }) => {
    expect(classifySymbolsToTargets(symbols, assetType, new Set(['AAPL']), new Set(['ETHUSD']))).toEqual(result);
  });

  it.each([
    ['d', '1D'],
    [' W ', '1Week'],
    ['m', undefined],
    ['1h', undefined],
  ])('timeframeUiFromB2(%j) is %j', (code, key) => expect(timeframeUiFromB2(code)).toBe(key));

  it.each([
    ['1D', 'd'],
    [' 1Week ', 'w'],
    ['1week', undefined],
    ['1Hour', undefined],
  ])('timeframeB2FromUi(%j) is %j', (key, code) => expect(timeframeB2FromUi(key)).toBe(code));
});

// ---- Files and the button row ----

function fileDeps(overrides: Partial<RunConfigFileDeps> = {}) {
  const alerts: string[] = [];
  const written = new Map<string, string>();
  const deps: RunConfigFileDeps = {
    isDesktopShell: () => true,
    getWorkspaceRootPath: () => '/home/user/ws/',
    joinPath: async (...parts) => joinPathParts(parts),
    saveDialog: vi.fn(async (options) => options.defaultPath ?? null),
    openDialog: vi.fn(async () => '/home/user/ws/backtest-config.zvs'),
    readTextFile: async (path) => {
      const text = written.get(path);
      if (text === undefined) throw new Error(`No such file: ${path}`);
      return text;
    },
    writeTextFile: async (path, text) => void written.set(path, text),
    alert: (text) => void alerts.push(text),
    now: () => new Date(Date.UTC(2026, 11, 16)),
    ...overrides,
  };
  return { deps, alerts, written };
}

describe('saving and loading in the workspace folder', () => {
  it.each([
    {
      what: 'outside the desktop shell',
      overrides: { isDesktopShell: () => false },
      alert: 'Save and load settings requires the Orvantelix desktop app with a workspace folder set.',
    },
    {
      what: 'without a workspace folder',
      overrides: { getWorkspaceRootPath: () => '  ' },
      alert: 'Set a Orvantelix workspace folder first (Files sidebar → Workspace Folder).',
    },
  ])('$what both tell the user and end', async ({ overrides, alert }) => {
    const { deps, alerts } = fileDeps(overrides);
    expect(await saveRunConfigToWorkspace('backtest', {}, deps)).toBe(false);
    expect(await loadRunConfigFromWorkspace(deps)).toEqual({ ok: false });
    expect(alerts).toEqual([alert, alert]);
    expect(deps.saveDialog).not.toHaveBeenCalled();
  });

  it('saves under the kind default in the folder and loads it back', async () => {
    const { deps, alerts, written } = fileDeps();
    expect(await saveRunConfigToWorkspace('backtest', { startDate: '2024-01-01' }, deps)).toBe(true);
    expect(deps.saveDialog).toHaveBeenCalledWith({
      defaultPath: '/home/user/ws/backtest-config.zvs',
      filters: [{ name: 'Orvantelix settings', extensions: ['zvs'] }],
    });
    expect(JSON.parse(written.get('/home/user/ws/backtest-config.zvs')!)).toEqual({
      format: 'orvantelix-run-config-v1',
      savedFrom: 'backtest',
      savedAt: '2026-12-16T00:00:00.000Z',
      settings: { startDate: '2024-01-01' },
    });
    expect(await loadRunConfigFromWorkspace(deps)).toEqual({ ok: true, settings: { startDate: '2024-01-01' } });
    expect(deps.openDialog).toHaveBeenCalledWith({
      defaultPath: '/home/user/ws/',
      multiple: false,
      filters: [{ name: 'Orvantelix settings', extensions: ['zvs'] }],
    });
    expect(alerts).toEqual([]);
  });

  it.each([
    { chosen: '/home/user/ws/mine', path: '/home/user/ws/mine.zvs' },
    { chosen: '/home/user/ws/mine.json', path: '/home/user/ws/mine.json' },
  ])('a chosen $chosen is written as $path', async ({ chosen, path }) => {
    const { deps, written } = fileDeps({ saveDialog: async () => chosen });
    await saveRunConfigToWorkspace('chart_forward', {}, deps);
    expect([...written.keys()]).toEqual([path]);
  });

  it('joins the folder without its trailing separators', async () => {
    expect(await joinWorkspacePath('C:\\ws\\\\', 'x.zvs', { joinPath: async (...p) => p.join('|') })).toBe('C:\\ws|x.zvs');
  });

  it.each([
    {
      what: 'a cancelled save dialog',
      run: (d: RunConfigFileDeps) => saveRunConfigToWorkspace('backtest', {}, d),
      overrides: { saveDialog: async () => null },
      result: false,
    },
    {
      what: 'a cancelled open dialog',
      run: (d: RunConfigFileDeps) => loadRunConfigFromWorkspace(d),
      overrides: { openDialog: async () => null },
      result: { ok: false },
    },
    {
      what: 'a list from the open dialog',
      run: (d: RunConfigFileDeps) => loadRunConfigFromWorkspace(d),
      overrides: { openDialog: async () => ['/a.zvs'] },
      result: { ok: false },
    },
  ])('$what ends silently', async ({ run, overrides, result }) => {
    const { deps, alerts } = fileDeps(overrides);
    expect(await run(deps)).toEqual(result);
    expect(alerts).toEqual([]);
  });

  it.each([
    { text: '   ', alert: 'File is empty.' },
    { text: '[]', alert: UNRECOGNIZED },
    {
      text: serializeRunConfigPreset('backtest', { fundamentalsPickerValues: ['fundamentals/../../x'] }),
      alert: 'Invalid fundamentals path: fundamentals/../../x',
    },
    {
      text: serializeRunConfigPreset('backtest', { fundamentalsExtraPaths: 'AAPL, fundamentals/../../x' }),
      alert: 'Invalid fundamentals path: fundamentals/../../x',
    },
  ])('a loaded file refused: $alert', async ({ text, alert }) => {
    const { deps, alerts, written } = fileDeps();
    written.set('/home/user/ws/backtest-config.zvs', text);
    expect(await loadRunConfigFromWorkspace(deps)).toEqual({ ok: false });
    expect(alerts).toEqual([alert]);
  });

  it('file failures are logged with the tag and shown with the error text', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const failing = async () => {
      throw new Error('disk full');
    };
    const { deps, alerts } = fileDeps({ writeTextFile: failing, readTextFile: failing });
    expect(await saveRunConfigToWorkspace('backtest', {}, deps)).toBe(false);
    expect(await loadRunConfigFromWorkspace(deps)).toEqual({ ok: false });
    expect(alerts).toEqual(['Could not save settings.\n\ndisk full', 'Could not load settings.\n\ndisk full']);
    expect(log.mock.calls.map((call) => call[0])).toEqual(['[saveRunConfigToWorkspace]', '[loadRunConfigFromWorkspace]']);
    log.mockRestore();
  });
});

describe('RunConfigFileActions', () => {
  afterEach(cleanup);

  it('Save writes the dialog settings and says so; Load hands the settings over and says so', async () => {
    const { deps, alerts, written } = fileDeps();
    const onLoadSettings = vi.fn();
    render(
      <RunConfigFileActions
        kind="backtest"
        files={deps}
        onSaveSettings={() => ({ symbols: ['AAPL'] })}
        onLoadSettings={onLoadSettings}
      />,
    );
    const [load, save] = screen.getAllByRole('button');
    expect(load!.textContent).toBe('Load');
    fireEvent.click(save!);
    await waitFor(() => expect(alerts).toEqual(['Settings saved.']));
    expect(JSON.parse(written.get('/home/user/ws/backtest-config.zvs')!).settings).toEqual({ symbols: ['AAPL'] });
    fireEvent.click(load!);
    await waitFor(() => expect(alerts).toEqual(['Settings saved.', 'Settings loaded.']));
    expect(onLoadSettings).toHaveBeenCalledWith({ symbols: ['AAPL'] });
  });

  it('a press while busy or disabled does nothing', async () => {
    let release: (path: string | null) => void = () => undefined;
    const { deps } = fileDeps({ saveDialog: vi.fn(() => new Promise<string | null>((resolve) => (release = resolve))) });
    const { rerender } = render(<RunConfigFileActions kind="bulk_forward" files={deps} />);
    const save = screen.getByRole('button', { name: 'Save' });
    fireEvent.click(save);
    fireEvent.click(save);
    await waitFor(() => expect((save as HTMLButtonElement).disabled).toBe(true));
    expect((screen.getByRole('button', { name: 'Load' }) as HTMLButtonElement).disabled).toBe(true);
    release(null);
    await waitFor(() => expect((save as HTMLButtonElement).disabled).toBe(false));
    expect(deps.saveDialog).toHaveBeenCalledTimes(1);
    rerender(<RunConfigFileActions kind="bulk_forward" files={deps} disabled />);
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(deps.saveDialog).toHaveBeenCalledTimes(1);
  });
});
