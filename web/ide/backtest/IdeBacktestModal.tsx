// The "Run backtest" dialog: the script's parameters, the market data and the simulation settings of one
// backtest. Each opening starts from the defaults with the last submitted form laid over them; Continue checks
// everything and hands one submission to the workbench, and only then is the form kept for the next opening.

import { useLayoutEffect, useState, type ReactNode } from 'react';
import {
  Button,
  Checkbox,
  Input,
  loadSymbolCatalog,
  Modal,
  MultiSelect,
  NumberInput,
  Select,
  SymbolCatalogStore,
  TabPanel,
  TabPanels,
  Tabs,
  toastError,
  useAppStore,
  type NumberReading,
  type TradingAccount,
} from '../../frame';
import { activeTradingAccount, chartTimeframeOptions, useSymbolList } from '../../markets';
import { RunConfigFileActions } from '../../workspace';
import { applyBacktestPreset, backtestPresetSettings } from '../../workspace';
import {
  alpacaTimeframeOptions,
  assetClassOptions,
  continueBacktestForm,
  defaultBacktestForm,
  defaultFundamentalsPickerValue,
  firstErroneousTab,
  NUMERIC_PARAM_TYPES,
  openingBacktestForm,
  optimizeModeOptions,
  paramErrorKey,
  priceFeedOptions,
  storeBacktestForm,
  tabHoldsError,
  withParamType,
  type BacktestTabKey,
} from './backtestForm';
import { fitnessMetricOptions, knownFitnessMetric } from '../optimisation';
import {
  backtestNumberRefusal,
  readFormNumber,
  type BacktestForm,
  type BacktestNumberField,
  type BacktestSubmission,
  type FormErrors,
} from './backtestRequest';
import {
  b2TimeframeOptions,
  boolParamOptions,
  boolParamSelection,
  fundamentalsSymbolFromPath,
  normalizeB2Timeframe,
  normalizeFundamentalsPath,
  scriptParamTypes,
  paramValueReading,
  type ScriptParamSetting,
} from '../../workspace';

export interface IdeBacktestModalProps {
  open: boolean;
  onClose(): void;
  onSubmitValidated(submission: BacktestSubmission): void;
  /** The open file's current text; empty when no file is open. */
  editorCode: string;
}

type Patch = Partial<BacktestForm>;
type Edit = (patch: Patch | ((form: BacktestForm) => Patch), clear?: readonly string[]) => void;

const tabLabels: Record<BacktestTabKey, string> = {
  script: 'Script',
  symbolData: 'Symbol & data',
  simulation: 'Simulation',
};

// Built on first use, then kept: the same list on every render.
let b2Timeframes: ReturnType<typeof b2TimeframeOptions> | undefined;
const b2TimeframeItems = () => (b2Timeframes ??= b2TimeframeOptions());

// The number fields keep the text as typed; these readings give the refusal a field shows when it loses focus,
// the same texts Continue shows.
const readingOf = (refusal: string | undefined): NumberReading =>
  refusal === undefined ? { ok: true, value: null, decimals: 0 } : { ok: false, error: refusal, reason: 'notNumber' };
const searchSettingReading = (text: string) => readingOf(readFormNumber(text) === undefined ? 'Enter a number.' : undefined);
const fieldReading = (field: BacktestNumberField) => (text: string) => readingOf(backtestNumberRefusal(field, text));

export default function IdeBacktestModal({ open, onClose, onSubmitValidated, editorCode }: IdeBacktestModalProps) {
  const [form, setForm] = useState<BacktestForm>(() => defaultBacktestForm());
  const [paramNames, setParamNames] = useState<string[]>([]);
  const [errors, setErrors] = useState<FormErrors>({});
  const [activeTab, setActiveTab] = useState<BacktestTabKey>('symbolData');

  // Each opening (and a new script text while open) rebuilds the form, so a cancelled opening's edits are lost.
  useLayoutEffect(() => {
    if (!open) return;
    const opening = openingBacktestForm(editorCode);
    setForm(opening.form);
    setParamNames(opening.paramNames);
    setErrors({});
    setActiveTab(opening.paramNames.length > 0 ? 'script' : 'symbolData');
    void loadSymbolCatalog();
  }, [open, editorCode]);

  const edit: Edit = (patch, clear = []) => {
    setForm((current) => ({ ...current, ...(typeof patch === 'function' ? patch(current) : patch) }));
    if (clear.length > 0) {
      setErrors((current) => {
        if (!clear.some((key) => key in current)) return current;
        const next = { ...current };
        for (const key of clear) delete next[key];
        return next;
      });
    }
  };

  const hasScriptTab = paramNames.length > 0;
  const tabKeys: BacktestTabKey[] = hasScriptTab ? ['script', 'symbolData', 'simulation'] : ['symbolData', 'simulation'];
  const shownTab = tabKeys.includes(activeTab) ? activeTab : 'symbolData';

  const onContinue = () => {
    const { accounts, user } = useAppStore.getState();
    const outcome = continueBacktestForm(form, {
      paramNames,
      activeAccount: activeTradingAccount(accounts),
      sessionToken: user?.token,
    });
    if (!outcome.ok) {
      setErrors(outcome.errors);
      const tab = firstErroneousTab(outcome.errors, hasScriptTab);
      if (tab !== undefined) setActiveTab(tab);
      if (outcome.toast !== undefined) toastError(outcome.toast);
      return;
    }
    // The stored form holds the parameters of this script only.
    const params = Object.fromEntries(paramNames.map((name) => [name, form.inputParamsByName[name]!]));
    storeBacktestForm({ ...form, inputParamsByName: params });
    onSubmitValidated(outcome.submission);
    onClose();
  };

  return (
    <Modal
      open={open}
      onClose={onClose}
      size="xl"
      title="Run backtest"
      description="Set simulation and market data options. The server will call your on_init / on_tick / on_bar / on_finish blocks."
      bodyClassName="max-h-[65vh] overflow-y-auto"
      footer={
        <div className="flex justify-end gap-2">
          <Button variant="secondary" onClick={onClose}>
            Cancel
          </Button>
          <Button variant="primary" onClick={onContinue}>
            Continue
          </Button>
        </div>
      }
    >
      <div className="flex flex-col gap-3">
        <RunConfigFileActions
          kind="backtest"
          onSaveSettings={() => backtestPresetSettings(form)}
          onLoadSettings={(settings) => {
            setForm((current) =>
              applyBacktestPreset(settings, current, {
                paramNames,
                dataSource: current.ohlcvSource,
                chartTimeframes: chartTimeframeOptions,
              }),
            );
            setErrors({});
          }}
        />
        <p className="text-xs text-text-secondary">
          Choose Alpaca for live-account historical bars, or Orvantelix B2 for the built-in catalog.
        </p>
        <Tabs
          items={tabKeys.map((key) => ({ key, label: tabLabels[key], error: tabHoldsError(key, errors) }))}
          variant="border"
          size="xs"
          activeKey={shownTab}
          onChange={(key) => setActiveTab(key as BacktestTabKey)}
        />
        <TabPanels activeKey={shownTab}>
          <TabPanel tabKey="script">
            <ScriptPanel paramNames={paramNames} form={form} errors={errors} edit={edit} />
          </TabPanel>
          <TabPanel tabKey="symbolData">
            <SymbolDataPanel form={form} errors={errors} edit={edit} />
          </TabPanel>
          <TabPanel tabKey="simulation">
            <SimulationPanel form={form} errors={errors} edit={edit} />
          </TabPanel>
        </TabPanels>
      </div>
    </Modal>
  );
}

interface PanelProps {
  form: BacktestForm;
  errors: FormErrors;
  edit: Edit;
}

function ScriptPanel({ paramNames, form, errors, edit }: PanelProps & { paramNames: readonly string[] }) {
  const setRow = (name: string, change: (row: ScriptParamSetting) => ScriptParamSetting) =>
    edit(
      (current) => {
        const row = current.inputParamsByName[name] ?? { type: 'int', value: '', optStep: '', optMax: '' };
        return { inputParamsByName: { ...current.inputParamsByName, [name]: change(row) } };
      },
      [paramErrorKey(name)],
    );
  const optimising = form.optimize;
  return (
    <section aria-label="Script parameters" className="flex flex-col gap-2">
      <h3 className="text-sm font-semibold">Script parameters &amp; optimization</h3>
      <p className="text-xs text-text-secondary">
        Values are set for each name the script reads as params.NAME (for example{' '}
        <code>MA_PERIOD = params.MA_PERIOD if hasattr(params, &quot;MA_PERIOD&quot;) else 24</code>) and are applied before
        the backtest runs.
      </p>
      <Checkbox
        label="Optimize script parameters (brute grid or genetic search)."
        checked={optimising}
        onChange={(on) => edit({ optimize: on }, ['optimization'])}
      />
      {optimising ? <SearchSettings form={form} errors={errors} edit={edit} /> : null}
      {optimising ? <h4 className="text-xs font-semibold">Parameter values</h4> : null}
      <table className="w-full text-sm">
        <thead>
          <tr className="text-left text-xs text-text-secondary">
            <th scope="col">Parameter</th>
            <th scope="col">Type</th>
            <th scope="col" title={optimising ? 'Starting value for the grid.' : undefined}>
              Value <span aria-hidden="true">*</span>
            </th>
            {optimising
              ? rangeFields.map(([key, caption]) => (
                  <th key={key} scope="col" title={STEP_MAX_TOOLTIP}>
                    {caption}
                  </th>
                ))
              : null}
          </tr>
        </thead>
        <tbody>
          {paramNames.map((name) => {
            const row = form.inputParamsByName[name] ?? { type: 'int', value: '', optStep: '', optMax: '' };
            const error = errors[paramErrorKey(name)];
            const numeric = NUMERIC_PARAM_TYPES.has(row.type.trim());
            return (
              <tr key={name} className="align-top">
                <td className="py-1 pr-2 font-mono">{name}</td>
                <td className="py-1 pr-2">
                  <Select
                    label={<span className="sr-only">{`Type of ${name}`}</span>}
                    items={[...scriptParamTypes]}
                    value={row.type || 'int'}
                    onValueChange={(type) => setRow(name, (current) => withParamType(current, type))}
                    size="sm"
                    menuPortal
                  />
                </td>
                <td className="py-1 pr-2">
                  {row.type === 'bool' ? (
                    <Select
                      label={<span className="sr-only">{`Value of ${name}`}</span>}
                      items={[...boolParamOptions]}
                      value={boolParamSelection(row.value)}
                      onValueChange={(value) => setRow(name, (current) => ({ ...current, value }))}
                      error={error}
                      size="sm"
                      menuPortal
                    />
                  ) : (
                    <NumberInput
                      aria-label={`Value of ${name}`}
                      inputSize="sm"
                      placeholder={optimising && numeric ? 'Start' : 'Required'}
                      text={row.value}
                      read={(text) => paramValueReading(row.type, text)}
                      error={error}
                      onTextChange={(value) => setRow(name, (current) => ({ ...current, value }))}
                    />
                  )}
                </td>
                {optimising ? <SearchColumns name={name} row={row} numeric={numeric} setRow={setRow} /> : null}
              </tr>
            );
          })}
        </tbody>
      </table>
    </section>
  );
}

const STEP_MAX_TOOLTIP = 'Required for int/float when optimizing.';

function SearchColumns({
  name,
  row,
  numeric,
  setRow,
}: {
  name: string;
  row: ScriptParamSetting;
  numeric: boolean;
  setRow(name: string, change: (row: ScriptParamSetting) => ScriptParamSetting): void;
}): ReactNode {
  if (!numeric) {
    const bool = row.type === 'bool';
    return (
      <>
        <td className="py-1 pr-2 text-xs text-text-secondary">
          <span title={bool ? 'Optimization runs once with true and once with false.' : 'String parameters are not varied.'}>
            {bool ? 'true / false' : 'fixed'}
          </span>
        </td>
        <td className="py-1 text-xs text-text-secondary">—</td>
      </>
    );
  }
  return (
    <>
      {rangeFields.map(([key, caption, placeholder]) => (
        <td key={key} className="py-1 pr-2">
          <NumberInput
            aria-label={`${caption} of ${name}`}
            inputSize="sm"
            placeholder={placeholder}
            text={row[key]}
            read={(text) => paramValueReading(row.type, text, true)}
            onTextChange={(text) => setRow(name, (current) => ({ ...current, [key]: text }))}
          />
        </td>
      ))}
    </>
  );
}

const rangeFields = [
  ['optStep', 'Step', 'e.g. 5'],
  ['optMax', 'Max', 'e.g. 55'],
] as const;

const geneticFields = [
  ['geneticPopulationSize', 'Population size', 'Typically 8–32. Must be greater than elitism.'],
  ['geneticGenerations', 'Generations', 'Each generation runs one full population of backtests.'],
  ['geneticElitism', 'Elitism', 'Top individuals copied unchanged each generation.'],
  ['geneticCrossoverRate', 'Crossover rate', '0–1. Chance two parents produce a mixed child.'],
  ['geneticMutationRate', 'Mutation rate', '0–1. Per-gene random jump to another discrete value.'],
] as const;

function SearchSettings({ form, errors, edit }: PanelProps): ReactNode {
  const genetic = form.optimizeMode === 'genetic';
  return (
    <div className="flex flex-col gap-2" aria-label="Optimization settings" role="group">
      <Tabs
        items={optimizeModeOptions.map((option) => ({ key: option.id, label: option.label }))}
        variant="border"
        size="xs"
        activeKey={form.optimizeMode}
        onChange={(key) => edit({ optimizeMode: key === 'genetic' ? 'genetic' : 'brute' }, ['optimization'])}
      />
      {genetic ? (
        <div className="grid grid-cols-2 gap-2">
          {geneticFields.map(([key, label, helperText]) => (
            <NumberInput
              key={key}
              label={label}
              inputSize="sm"
              helperText={helperText}
              text={form[key]}
              read={searchSettingReading}
              onTextChange={(text) => edit({ [key]: text })}
            />
          ))}
          <Select
            label="Fitness metric"
            items={[...fitnessMetricOptions]}
            value={knownFitnessMetric(form.geneticFitnessMetric)}
            onValueChange={(id) => edit({ geneticFitnessMetric: id })}
            size="sm"
            menuPortal
          />
          <Input
            label="Random seed (optional)"
            inputSize="sm"
            helperText="Same seed reproduces the random population and operators."
            value={form.geneticSeed}
            onChange={(event) => edit({ geneticSeed: event.target.value })}
          />
        </div>
      ) : (
        <p className="text-xs text-text-secondary">
          Brute force: every combination of discrete values (numeric start → step → max; bool true/false; strings fixed). Use
          Genetic for large search spaces.
        </p>
      )}
      <FieldError text={errors.optimization} />
    </div>
  );
}

const hasKeyPair = (account: TradingAccount | undefined) =>
  typeof account?.apiKey === 'string' &&
  account.apiKey !== '' &&
  typeof account.secret === 'string' &&
  account.secret !== '';

function SymbolDataPanel({ form, errors, edit }: PanelProps) {
  const alpaca = form.ohlcvSource !== 'b2';
  const brokerList = useSymbolList(form.assetType);
  const catalog = SymbolCatalogStore((state) => state);
  const account = activeTradingAccount(useAppStore((state) => state.accounts));

  const items = alpaca
    ? brokerList.symbols
        .filter((entry) => typeof entry.symbol === 'string' && entry.symbol.trim() !== '')
        .map((entry) => ({ id: entry.symbol.toUpperCase(), label: entry.symbol, supportingText: entry.name }))
    : catalog.symbols.map((entry) => ({ id: entry, label: fundamentalsSymbolFromPath(entry) }));
  const loading = alpaca ? brokerList.loading : catalog.loading;
  const failed = alpaca ? brokerList.error !== null : catalog.error !== null;
  let symbolsHint: string | undefined;
  if (!loading && !failed) {
    if (items.length === 0) {
      symbolsHint = alpaca
        ? 'No symbols loaded. Open the Trade view once or check your Alpaca connection.'
        : 'No symbols returned from the server.';
    } else {
      symbolsHint = alpaca
        ? 'Symbols from your Alpaca asset list (follows US equity vs Crypto below). Multi-select loads each series for the backtest.'
        : 'Symbols from the Orvantelix market catalog (same list as fundamentals). Multi-select loads each series.';
    }
  }

  const catalogItems = catalog.symbols.map((entry) => ({ id: entry, label: entry }));
  const catalogEmpty = catalog.loaded && catalog.symbols.length === 0;

  return (
    <section aria-label="Symbol and data settings" className="flex flex-col gap-3">
      <Select
        label="Price feed"
        required
        items={[...priceFeedOptions]}
        value={form.ohlcvSource}
        onValueChange={(id) => {
          const feed = id === 'b2' ? 'b2' : 'alpaca';
          edit(
            (current) => ({
              ohlcvSource: feed,
              ...(feed === 'b2' ? { timeframeB2: normalizeB2Timeframe(current.timeframeB2) } : {}),
            }),
            ['auth'],
          );
        }}
        hint={
          alpaca
            ? hasKeyPair(account)
              ? 'Alpaca OHLCV uses API keys on the active trading account.'
              : 'Alpaca OHLCV uses your Alpaca sign-in on the active account.'
            : 'Orvantelix B2 loads historical bars from the Orvantelix catalog (sign in required).'
        }
        error={errors.auth}
        menuPortal
      />
      {alpaca ? (
        <>
          <Select
            label="Bar timeframe"
            required
            items={[...alpacaTimeframeOptions]}
            value={form.timeframeAlpaca}
            onValueChange={(id) => edit({ timeframeAlpaca: id })}
            menuPortal
          />
          <Select
            label="Asset class"
            required
            items={[...assetClassOptions]}
            value={form.assetType}
            // A class chosen by hand clears the symbols: they belong to the other list.
            onValueChange={(id) => edit({ assetType: id === 'crypto' ? 'crypto' : 'equity', symbols: [] }, ['symbol'])}
            menuPortal
          />
          <NumberInput
            label="Min bars (optional)"
            placeholder="Leave empty to use full range"
            helperText="After the date range, keep only the N most recent bars when set."
            text={form.minBars}
            read={fieldReading('minBars')}
            error={errors.minBars}
            onTextChange={(minBars) => edit({ minBars }, ['minBars'])}
          />
        </>
      ) : (
        <Select
          label="Timeframe"
          required
          items={b2TimeframeItems()}
          value={form.timeframeB2}
          error={errors.timeframeB2}
          onValueChange={(id) => edit({ timeframeB2: id }, ['timeframeB2'])}
          menuPortal
        />
      )}
      <MultiSelect
        label="Symbols"
        required
        items={items}
        value={form.symbols}
        onValueChange={(symbols) => edit({ symbols }, ['symbol'])}
        placeholder={loading ? 'Loading…' : 'Select one or more symbols'}
        searchPlaceholder="Search symbols…"
        disabled={loading || items.length === 0}
        hint={symbolsHint}
        error={errors.symbol}
        menuPortal
      />
      <Checkbox
        label="Uses fundamentals (select if your strategy requires fundamental data)"
        checked={form.includeFundamentals}
        onChange={(on) =>
          edit(
            (current) =>
              on
                ? {
                    includeFundamentals: true,
                    fundamentalsPickerValues:
                      current.fundamentalsPickerValues.length > 0
                        ? current.fundamentalsPickerValues
                        : [defaultFundamentalsPickerValue(SymbolCatalogStore.getState().symbols)],
                  }
                : { includeFundamentals: false, fundamentalsPickerValues: [], fundamentalsExtraPaths: '' },
            ['fundamentalsPath'],
          )
        }
      />
      {form.includeFundamentals ? (
        <div className="flex flex-col gap-2">
          <MultiSelect
            label="Fundamentals"
            required
            items={catalogItems}
            value={form.fundamentalsPickerValues}
            onValueChange={(values) => edit({ fundamentalsPickerValues: values }, ['fundamentalsPath'])}
            placeholder={catalog.loading ? 'Loading…' : 'Select one or more fundamentals'}
            searchPlaceholder="Search fundamentals…"
            disabled={catalog.loading || catalogEmpty}
            hint={
              catalogEmpty
                ? 'No fundamentals paths returned from the server.'
                : 'Each selection loads a separate fundamentals bundle (paired by path key).'
            }
            error={errors.fundamentalsPath}
            menuPortal
          />
          {form.fundamentalsPickerValues.length > 0 ? (
            <ul aria-label="Chosen fundamentals files" className="font-mono text-xs">
              {form.fundamentalsPickerValues.map((value) => (
                <li key={value}>{normalizeFundamentalsPath(value)}</li>
              ))}
            </ul>
          ) : null}
          <p className="text-xs text-text-secondary">
            The fundamentals data is sourced separately from OHLCV data, so you need to manually add the tickers here, in
            cases where ticker is different from OHLCV ticker, you need to manually handle it in your script, ex.
            &quot;RHM.XETRA&quot; here and &quot;RNMBY&quot; for Alpaca, in your code you would have to pass
            &quot;RHM.XETRA&quot; to get fundamentals whenever you are testing &quot;RNMBY&quot;.
          </p>
        </div>
      ) : null}
      <Checkbox
        label="Include Fama-French factors (global)"
        checked={form.includeFactors}
        onChange={(on) => edit({ includeFactors: on }, ['includeFactors'])}
      />
      <FieldError text={errors.includeFactors} />
    </section>
  );
}

function FieldError({ text }: { text: string | undefined }): ReactNode {
  return text === undefined ? null : <p className="text-xs text-error">{text}</p>;
}

function SimulationPanel({ form, errors, edit }: PanelProps) {
  const field = (key: 'startDate' | 'endDate') => ({
    value: form[key],
    error: errors[key],
    onChange: (event: { target: { value: string } }) => edit({ [key]: event.target.value }, [key]),
  });
  const numberField = (key: 'startingBalance' | 'warmupBars') => ({
    text: form[key],
    read: fieldReading(key),
    error: errors[key],
    onTextChange: (text: string) => edit({ [key]: text }, [key]),
  });
  return (
    <section aria-label="Simulation settings" className="flex flex-col gap-3">
      <NumberInput label="Starting balance" required placeholder="100000" {...numberField('startingBalance')} />
      <Input
        label="Start date"
        required
        type="date"
        helperText="UTC calendar day; bars include this day onward."
        {...field('startDate')}
      />
      <Input
        label="End date"
        required
        type="date"
        helperText="UTC calendar day; bars include this day."
        {...field('endDate')}
      />
      <NumberInput
        label="Warmup bars (indicators)"
        placeholder="45"
        helperText="Load this many extra bars before the start date (timeframe-aware) so MA/RSI can warm up; simulation still runs only on your start–end range. Use 0 to disable."
        {...numberField('warmupBars')}
      />
      {(['sl', 'tp', 'risk'] as const).map((key) => (
        <FieldError key={key} text={errors[key]} />
      ))}
    </section>
  );
}
