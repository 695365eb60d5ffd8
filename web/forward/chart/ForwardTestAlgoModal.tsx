// The dialog in which the user sets how one compiled strategy runs forward on a chart: its script
// parameters (read from the bundle's entry script), a timer, fundamentals files and the factors.
import { useEffect, useMemo, useRef, useState } from 'react';
import {
  Button,
  Checkbox,
  Input,
  isInsideShell,
  Modal,
  MultiSelect,
  NumberInput,
  readNumberText,
  readTextFile,
  Select,
  SymbolCatalogStore,
  friendlyErrorMessage,
  loadSymbolCatalog,
  toastError,
} from '../../frame';
import {
  applyChartForwardPreset,
  boolParamOptions,
  bundleEntryFile,
  chartForwardPresetSettings,
  paramValueReading,
  parseRunnableBundle,
  RunConfigFileActions,
  scriptParamNames,
  scriptParamTypes,
} from '../../workspace';
import { readForwardParamDefaults, type ForwardParamMap } from '../../markets';
import { timerIntervalRules } from '../hub/runPayloads';
import {
  algoRunSettings,
  fundamentalsItems,
  initialModalValues,
  paramErrors,
  paramRowsFor,
  withFundamentalsChecked,
  withRowType,
  type AlgoModalValues,
  type AlgoRunSettings,
} from './algoModalModel';

export interface ForwardTestAlgoModalProps {
  open: boolean;
  algoPath: string;
  savedForwardParams?: unknown;
  savedFundamentalsPaths?: string[];
  savedIncludeFactors?: boolean;
  savedTimerIntervalMs?: number | null;
  onClose(): void;
  onApply(settings: AlgoRunSettings): void;
  /** Reads a bundle's text (the shell's file system unless a test gives another). */
  readBundleText?(path: string): Promise<string>;
  isDesktopShell?(): boolean;
}

// Read when drawn: the IDE's module may still be loading while this one loads.
const typeItems = () => scriptParamTypes.map((type) => ({ id: type.id, label: type.label }));
const boolItems = () => boolParamOptions.map((option) => ({ id: option.id, label: option.label }));
const srOnly = (text: string) => <span className="sr-only">{text}</span>;

export function ForwardTestAlgoModal({
  open,
  algoPath,
  savedForwardParams,
  savedFundamentalsPaths,
  savedIncludeFactors,
  savedTimerIntervalMs,
  onClose,
  onApply,
  readBundleText = (path) => readTextFile(path),
  isDesktopShell = isInsideShell,
}: ForwardTestAlgoModalProps) {
  const [loading, setLoading] = useState(false);
  const [failed, setFailed] = useState(false);
  const [names, setNames] = useState<string[]>([]);
  const [values, setValues] = useState<AlgoModalValues>(() => initialModalValues({}));
  const [errors, setErrors] = useState<Record<string, string>>({});
  const [timerError, setTimerError] = useState<string | undefined>();
  const catalogue = SymbolCatalogStore((s) => s);
  const loadGeneration = useRef(0);
  const readRef = useRef(readBundleText);
  readRef.current = readBundleText;
  const shellRef = useRef(isDesktopShell);
  shellRef.current = isDesktopShell;

  // Compared by value, so a new but equal object from the owner starts no new load.
  const savedKey = JSON.stringify([
    savedForwardParams ?? {},
    savedFundamentalsPaths ?? [],
    savedIncludeFactors === true,
    savedTimerIntervalMs ?? null,
  ]);
  useEffect(() => {
    const path = algoPath.trim();
    if (!open || path === '') return;
    const generation = ++loadGeneration.current;
    const current = () => generation === loadGeneration.current;
    const [params, paths, factors, timer] = JSON.parse(savedKey) as [unknown, string[], boolean, number | null];
    setLoading(true);
    setFailed(false);
    setNames([]);
    setErrors({});
    setTimerError(undefined);
    setValues(
      initialModalValues({
        savedFundamentalsPaths: paths,
        savedIncludeFactors: factors,
        savedTimerIntervalMs: timer,
      }),
    );
    const finish = (ok: boolean) => {
      if (!current()) return;
      setFailed(!ok);
      setLoading(false);
    };
    if (!shellRef.current()) {
      finish(false);
      return;
    }
    void (async () => {
      try {
        const text = await readRef.current(path);
        if (!current()) return;
        const parsed = parseRunnableBundle(text);
        if (!parsed.ok) {
          toastError(friendlyErrorMessage(parsed.error, { fallback: 'Could not read algo bundle.' }));
          return finish(false);
        }
        const code = bundleEntryFile(parsed.artifact);
        if (code === null) {
          toastError('Could not read the entry script from this bundle.');
          return finish(false);
        }
        const found = scriptParamNames(code);
        setNames(found);
        setValues((before) => ({ ...before, rows: paramRowsFor(found, params, readForwardParamDefaults()) }));
        finish(true);
      } catch (error) {
        if (!current()) return;
        console.warn('[ForwardTestAlgoModal] load bundle:', error);
        toastError(
          friendlyErrorMessage(error instanceof Error ? error.message : error, {
            fallback: 'Could not read the algo file.',
          }),
        );
        finish(false);
      }
    })();
    return () => {
      // Closing or a newer load cancels this one.
      loadGeneration.current += 1;
    };
  }, [open, algoPath, savedKey]);

  useEffect(() => {
    if (open && values.includeFundamentals) void loadSymbolCatalog();
  }, [open, values.includeFundamentals]);

  const items = useMemo(() => fundamentalsItems(catalogue.symbols), [catalogue.symbols]);

  if (!open) return null;

  const setRow = (name: string, row: { type: string; value: string }) => {
    setValues((before) => ({ ...before, rows: { ...before.rows, [name]: row } }));
    setErrors(({ [name]: _dropped, ...rest }) => rest);
  };

  const apply = () => {
    const found = paramErrors(names, values.rows);
    setErrors(found);
    const timer = readNumberText(values.timerIntervalMs, timerIntervalRules);
    setTimerError(timer.ok ? undefined : timer.error);
    if (Object.keys(found).length > 0 || !timer.ok) return;
    const rows: ForwardParamMap = {};
    for (const name of names) rows[name] = values.rows[name] ?? { type: 'int', value: '' };
    onApply(algoRunSettings({ ...values, rows }));
  };

  const catalogueEmpty = catalogue.loaded && catalogue.symbols.length === 0;
  let body;
  if (loading) body = <p className="text-sm text-[var(--color-text-secondary)]">Loading algo bundle…</p>;
  else if (failed) body = <p className="text-sm text-[var(--color-text-secondary)]">Could not load algo bundle.</p>;
  else if (names.length === 0)
    body = (
      <p className="text-sm text-[var(--color-text-secondary)]">
        No parameters detected. Declare <code>params.NAME</code> in your entry script (same pattern as IDE backtest).
      </p>
    );
  else
    body = (
      <div role="table" aria-label="Script parameters" className="flex flex-col gap-2">
        <div role="row" className="grid grid-cols-[1fr_140px_1fr] gap-2 text-xs font-semibold">
          {['Parameter', 'Type', 'Value'].map((head) => (
            <span role="columnheader" key={head}>
              {head}
              <span className="text-[var(--color-error)]">*</span>
            </span>
          ))}
        </div>
        {names.map((name) => {
          const row = values.rows[name] ?? { type: 'int', value: '' };
          const isBool = row.type === 'bool';
          return (
            <div
              role="group"
              aria-label={`Script parameter ${name}`}
              key={name}
              className="grid grid-cols-[1fr_140px_1fr] items-start gap-2"
            >
              <Input
                inputSize="sm"
                readOnly
                tabIndex={-1}
                value={name}
                aria-label={`Parameter name ${name}`}
                className="font-mono"
              />
              <Select
                size="sm"
                label={srOnly(`Type for ${name}`)}
                items={typeItems()}
                value={row.type}
                onValueChange={(type) => setRow(name, withRowType(row, type))}
              />
              {isBool ? (
                <Select
                  size="sm"
                  label={srOnly(`Value for ${name}`)}
                  items={boolItems()}
                  value={/^false$/i.test(row.value.trim()) ? 'false' : 'true'}
                  error={errors[name]}
                  onValueChange={(value) => setRow(name, { ...row, value })}
                />
              ) : (
                <NumberInput
                  inputSize="sm"
                  placeholder="Required"
                  aria-label={`Value for ${name}`}
                  text={row.value}
                  read={(text) => paramValueReading(row.type, text)}
                  error={errors[name]}
                  onTextChange={(value) => setRow(name, { ...row, value })}
                />
              )}
            </div>
          );
        })}
      </div>
    );

  return (
    <Modal
      open
      onClose={onClose}
      size="md"
      title="Algo Trading Parameters"
      description="Set type and value for each script parameter (same as IDE backtest)."
      className="w-[min(480px,calc(100vw-2rem))]"
      footer={
        <>
          <Button variant="secondary" onClick={onClose}>
            Cancel
          </Button>
          <Button variant="primary" disabled={loading || failed} onClick={apply}>
            Apply
          </Button>
        </>
      }
    >
      <div className="flex flex-col gap-3">
        <RunConfigFileActions
          kind="chart_forward"
          disabled={loading}
          onSaveSettings={() => chartForwardPresetSettings(values)}
          onLoadSettings={(settings) => {
            setValues((before) =>
              applyChartForwardPreset(settings, before, { paramNames: names, globalDefaults: readForwardParamDefaults() }),
            );
            setErrors({});
          }}
        />
        {body}
        {!loading && !failed && (
          <>
            <NumberInput
              inputSize="sm"
              label="Timer interval ms (optional)"
              placeholder="Disabled when empty"
              hint="When set (>0), script on_timer runs repeatedly at this interval."
              text={values.timerIntervalMs}
              rules={timerIntervalRules}
              error={timerError}
              onTextChange={(text) => {
                setValues((before) => ({ ...before, timerIntervalMs: text }));
                setTimerError(undefined);
              }}
            />
            <Checkbox
              size="sm"
              label="Use fundamentals (optional)"
              checked={values.includeFundamentals}
              onChange={(checked) => setValues((before) => withFundamentalsChecked(before, checked, items))}
            />
            {values.includeFundamentals && (
              <MultiSelect
                label="Fundamentals"
                searchPlaceholder="Search fundamentals…"
                placeholder={catalogue.loading ? 'Loading…' : 'Select one or more fundamentals'}
                hint={
                  catalogueEmpty
                    ? 'No fundamentals paths returned from the server.'
                    : 'Loaded bundles are available in on_tick/on_bar via fundamentals.current(..., symbol=...).'
                }
                disabled={catalogue.loading || catalogueEmpty}
                items={items}
                value={values.fundamentalsPickerValues}
                onValueChange={(ids) => setValues((before) => ({ ...before, fundamentalsPickerValues: ids }))}
                menuPortal
              />
            )}
            <Checkbox
              size="sm"
              label="Include Fama-French factors (global)"
              checked={values.includeFactors}
              onChange={(checked) => setValues((before) => ({ ...before, includeFactors: checked }))}
            />
          </>
        )}
      </div>
    </Modal>
  );
}
