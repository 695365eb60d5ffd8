// The bulk run editor's three tabs. The form only shows values and reports changes; the modal owns them.
import { Checkbox, Input, MultiSelect, NumberInput, Select, Tabs, type SelectItem, type TabItem } from '../../frame';
import { boolParamOptions, boolParamSelection, scriptParamTypes } from '../../workspace';
import type { BulkFormErrors } from '../hub/runPayloads';
import { BULK_SCOPE_OPTIONS, bulkTimeframeOptions, timerIntervalRules } from '../hub/runPayloads';
import { fundamentalsHint, periodMinutesRules, type ParamRows } from './bulkRunForm';

export interface BulkRunEditorFormProps {
  activeTab: string;
  onTabChange(key: string): void;
  tabItems: TabItem[];
  isEdit: boolean;
  editDraft: Record<string, unknown> | null;
  editLoading: boolean;
  algoItems: SelectItem[];
  algoId: string;
  onAlgoIdChange(id: string): void;
  showAlgoParamsSection: boolean;
  algoParamsLoading: boolean;
  algoParamsError: string | null;
  hasScriptParams: boolean;
  paramNames: string[];
  inputRows: ParamRows;
  onUpdateInputRow(name: string, change: { type?: string; value?: string }): void;
  paramFieldErrors: Record<string, string>;
  targetScope: string;
  onTargetScopeChange(scope: string): void;
  showSelectedPickers: boolean;
  stockItems: SelectItem[];
  cryptoItems: SelectItem[];
  selectedStocks: string[];
  selectedCrypto: string[];
  onSelectedStocksChange(ids: string[]): void;
  onSelectedCryptoChange(ids: string[]): void;
  stocksHint?: string;
  cryptoHint?: string;
  periodMinutes: string;
  onPeriodMinutesChange(text: string): void;
  fullUniversePeriodHint?: string;
  timeframeUi: string;
  onTimeframeUiChange(key: string): void;
  timerIntervalMs: string;
  onTimerIntervalMsChange(text: string): void;
  includeFundamentals: boolean;
  onIncludeFundamentalsChange(on: boolean): void;
  fundamentalsItems: SelectItem[];
  fundamentalsPickerValues: string[];
  onFundamentalsPickerValuesChange(paths: string[]): void;
  fundamentalsLoading: boolean;
  fundamentalsLoaded: boolean;
  includeFactors: boolean;
  onIncludeFactorsChange(on: boolean): void;
  formErrors: BulkFormErrors;
  onClearFormError(key: keyof BulkFormErrors): void;
}

const scopeItems = (): SelectItem[] => BULK_SCOPE_OPTIONS.map((option) => ({ ...option }));
const timeframeItems = (): SelectItem[] => bulkTimeframeOptions.map((option) => ({ ...option }));
// Read when drawn: the IDE module may still be loading when this one is first evaluated.
const typeItems = (): SelectItem[] => scriptParamTypes.map((option) => ({ id: option.id, label: option.label }));
const boolItems = (): SelectItem[] => boolParamOptions.map((option) => ({ id: option.id, label: option.label }));

const isBool = (type: string) => ['bool', 'boolean'].includes(type.trim().toLowerCase());

function Alert({ text }: { text: string }) {
  return text ? (
    <p role="alert" className="text-xs text-error">
      {text}
    </p>
  ) : null;
}

function ParamSection(props: BulkRunEditorFormProps) {
  const { paramNames, inputRows } = props;
  let body;
  if (props.algoParamsLoading) body = <p className="text-xs">Loading bundle…</p>;
  else if (props.algoParamsError) body = <p className="text-xs text-error">Could not load script parameters.</p>;
  else if (props.hasScriptParams)
    body = (
      <div className="flex flex-col gap-2">
        <div className="hidden grid-cols-3 gap-2 text-xs font-medium sm:grid" aria-hidden="true">
          <span>Parameter</span>
          <span>Type</span>
          <span>Value</span>
        </div>
        {paramNames.map((name) => {
          const row = inputRows[name] ?? { type: 'int', value: '' };
          const type = row.type || 'int';
          return (
            <div key={name} role="group" aria-label={`Script parameter ${name}`} className="grid grid-cols-3 gap-2">
              <Input value={name} readOnly tabIndex={-1} aria-label={`Parameter name ${name}`} className="font-mono" />
              <Select
                items={typeItems()}
                value={type}
                label={<span className="sr-only">{`Type for ${name}`}</span>}
                onValueChange={(next) => props.onUpdateInputRow(name, { type: next })}
              />
              {isBool(type) ? (
                <Select
                  items={boolItems()}
                  value={boolParamSelection(row.value)}
                  error={props.paramFieldErrors[name]}
                  label={<span className="sr-only">{`Value for ${name}`}</span>}
                  onValueChange={(next) => props.onUpdateInputRow(name, { value: next })}
                />
              ) : (
                <Input
                  value={row.value}
                  placeholder="Required"
                  error={props.paramFieldErrors[name]}
                  aria-label={`Value for ${name}`}
                  onChange={(event) => props.onUpdateInputRow(name, { value: event.target.value })}
                />
              )}
            </div>
          );
        })}
      </div>
    );
  else body = <p className="text-xs">No script parameters detected in this bundle.</p>;
  return (
    <section className="flex flex-col gap-2 border-t border-[var(--color-border-standard)] pt-3">
      <h3 className="text-sm font-semibold">Script parameters</h3>
      <p className="text-xs text-[var(--color-text-secondary)]">
        Set values for each <code>params.NAME</code> in your entry script (same as IDE backtest / chart forward test).
      </p>
      {body}
    </section>
  );
}

function AlgorithmTab(props: BulkRunEditorFormProps) {
  const entry = typeof props.editDraft?.entry_filename === 'string' ? props.editDraft.entry_filename.trim() : '';
  const noOptions = props.algoItems.length === 0;
  return (
    <div className="flex flex-col gap-3">
      {props.isEdit && props.editLoading ? <p className="text-xs">Loading saved bulk configuration…</p> : null}
      {props.isEdit ? (
        <div className="rounded border border-[var(--color-border-standard)] p-2 text-xs">
          <div className="font-semibold">Algorithm</div>
          <span className="font-mono">{entry || 'Saved entry script'}</span> (from last persisted bulk run; change targets
          and schedule in other tabs)
          <Alert text={props.formErrors.algorithm} />
        </div>
      ) : (
        <Select
          label="Algorithm (bundle)"
          items={props.algoItems}
          value={props.algoId}
          placeholder={noOptions ? 'No bundles available' : 'Select a compiled bundle'}
          disabled={noOptions}
          error={props.formErrors.algorithm || undefined}
          hint={
            noOptions && !props.formErrors.algorithm
              ? 'Open Orvantelix workspace or attach a bundle on a chart to populate this list.'
              : undefined
          }
          onValueChange={props.onAlgoIdChange}
          menuPortal
        />
      )}
      {props.showAlgoParamsSection ? <ParamSection {...props} /> : null}
    </div>
  );
}

function TargetsTab(props: BulkRunEditorFormProps) {
  return (
    <div className="flex flex-col gap-3">
      <Select
        label="Targets"
        items={scopeItems()}
        value={props.targetScope}
        placeholder="Choose scope"
        error={props.formErrors.targets || undefined}
        onValueChange={(scope) => {
          props.onTargetScopeChange(scope);
          props.onClearFormError('targets');
          props.onClearFormError('selection');
        }}
        menuPortal
      />
      {props.showSelectedPickers ? (
        <>
          <Alert text={props.formErrors.selection} />
          <MultiSelect
            label="Stocks"
            items={props.stockItems}
            value={props.selectedStocks}
            placeholder="Search and select stocks"
            disabled={props.stockItems.length === 0}
            hint={props.stocksHint}
            onValueChange={(ids) => {
              props.onSelectedStocksChange(ids);
              props.onClearFormError('selection');
            }}
            menuPortal
          />
          <MultiSelect
            label="Crypto"
            items={props.cryptoItems}
            value={props.selectedCrypto}
            placeholder="Search and select crypto pairs"
            disabled={props.cryptoItems.length === 0}
            hint={props.cryptoHint}
            onValueChange={(ids) => {
              props.onSelectedCryptoChange(ids);
              props.onClearFormError('selection');
            }}
            menuPortal
          />
        </>
      ) : null}
    </div>
  );
}

function ScheduleTab(props: BulkRunEditorFormProps) {
  const fundamentalsDisabled =
    props.fundamentalsLoading || (props.fundamentalsLoaded && props.fundamentalsItems.length === 0);
  return (
    <div className="flex flex-col gap-3">
      <NumberInput
        label="Period (minutes)"
        text={props.periodMinutes}
        rules={periodMinutesRules}
        error={props.formErrors.period || undefined}
        hint={props.fullUniversePeriodHint}
        onTextChange={(text) => {
          props.onPeriodMinutesChange(text);
          props.onClearFormError('period');
        }}
      />
      <Select
        label="OHLCV timeframe"
        items={timeframeItems()}
        value={props.timeframeUi}
        placeholder="Bar size for bulk REST data"
        hint="Same bar sizes as Trade charts (Alpaca aggregation); drives bulk OHLCV refresh per symbol."
        error={props.formErrors.timeframe || undefined}
        onValueChange={(key) => {
          props.onTimeframeUiChange(key);
          props.onClearFormError('timeframe');
        }}
        menuPortal
      />
      <NumberInput
        label="Timer interval ms (optional)"
        placeholder="Disabled when empty"
        hint="When set to a positive number, on_timer runs at this interval during live-style runs."
        text={props.timerIntervalMs}
        rules={timerIntervalRules}
        error={props.formErrors.timer || undefined}
        onTextChange={(text) => {
          props.onTimerIntervalMsChange(text);
          props.onClearFormError('timer');
        }}
      />
      <div className="flex flex-col gap-3 border-t border-[var(--color-border-standard)] pt-3">
        <Checkbox
          label="Use fundamentals (optional)"
          checked={props.includeFundamentals}
          onChange={props.onIncludeFundamentalsChange}
        />
        {props.includeFundamentals ? (
          <MultiSelect
            label="Fundamentals"
            items={props.fundamentalsItems}
            value={props.fundamentalsPickerValues}
            searchPlaceholder="Search fundamentals…"
            placeholder={props.fundamentalsLoading ? 'Loading…' : 'Select one or more fundamentals'}
            disabled={fundamentalsDisabled}
            hint={fundamentalsHint(
              {
                targetScope: props.targetScope,
                selectedStocks: props.selectedStocks,
              } as Parameters<typeof fundamentalsHint>[0],
              {
                loading: props.fundamentalsLoading,
                loaded: props.fundamentalsLoaded,
                count: props.fundamentalsItems.length,
              },
            )}
            onValueChange={props.onFundamentalsPickerValuesChange}
            menuPortal
          />
        ) : null}
        <Checkbox
          label="Include Fama-French factors (global)"
          checked={props.includeFactors}
          onChange={props.onIncludeFactorsChange}
        />
      </div>
    </div>
  );
}

export function BulkRunEditorForm(props: BulkRunEditorFormProps) {
  return (
    <div className="flex flex-col gap-3">
      <Tabs variant="underline" size="sm" items={props.tabItems} activeKey={props.activeTab} onChange={props.onTabChange} />
      {props.activeTab === 'algorithm' ? <AlgorithmTab {...props} /> : null}
      {props.activeTab === 'targets' ? <TargetsTab {...props} /> : null}
      {props.activeTab === 'schedule' ? <ScheduleTab {...props} /> : null}
    </div>
  );
}
