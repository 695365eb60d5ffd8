// The bulk run editor: a new run or the saved one, on the local engine or a cloud runner (the transport).
// Every asynchronous load carries a cancel flag, so a late answer never lands on a closed or changed editor.
import { useEffect, useMemo, useState } from 'react';
import {
  brokerWireCredentials,
  Button,
  errorToMessage,
  friendlyErrorMessage,
  loadSymbolCatalog,
  Modal,
  readTextFile,
  SymbolCatalogStore,
  toastError,
  useAppStore,
  type TradingAccount,
} from '../../frame';
import {
  bundleEntryFile,
  getWorkspaceRootPath,
  isDesktopShell,
  listWorkspaceBundles,
  parseRunnableBundle,
  RunConfigFileActions,
  scriptParamNames,
} from '../../ide';
import { readForwardParamDefaults, saveForwardParamDefaults, useSymbolList } from '../../markets';
import { appendRunEvent } from '../hub/runEventLog';
import { emptyBulkFormErrors, normalizeSymbolEntry, type BulkFormErrors, type SymbolOption } from '../hub/runPayloads';
import { BulkRunEditorForm } from './BulkRunEditorForm';
import {
  buildBulkStartPayload,
  bulkAlgoItems,
  bulkEditorTabItems,
  bulkPresetSettings,
  catalogSymbolItems,
  cryptoHint,
  defaultBulkRunForm,
  firstBulkEditorTabWithError,
  formFromSavedRun,
  formWithPreset,
  fullUniversePeriodHint,
  fundamentalsItemsOf,
  fundamentalsPathsWhenOn,
  hasSavedRun,
  rowsForDefaults,
  rowsFromDefaults,
  scriptFromBundle,
  scriptFromSavedRun,
  stocksHint,
  updateInputRow,
  validateBulkRunForm,
  type BulkRunFormState,
  type BulkScript,
  type WorkspaceBundleOption,
} from './bulkRunForm';
import type { BulkRunTransport } from './bulkTransports';
import { useChartTabStore } from '../../markets';

export interface BulkForwardNewRunModalProps {
  open: boolean;
  onClose(): void;
  mode?: 'new' | 'edit';
  transport: BulkRunTransport;
}

export const bulkEditorTexts = {
  noAccount: 'Select a trading account with Alpaca API keys or Alpaca sign-in in Settings.',
  missingSaved: 'Missing saved script. Close and open Edit again.',
  noEntry: 'Could not read the entry script from this bundle.',
  noScript: 'Saved run has no script body yet.',
  desktopOnly: 'Reading bundle parameters requires the desktop app.',
} as const;

/** The account marked active, when it can trade through keys or a linked sign-in. */
export function usableActiveAccount(accounts: readonly TradingAccount[]): TradingAccount | undefined {
  const account = accounts.find((entry) => entry.torvane_active === true);
  if (!account) return undefined;
  const keys = Boolean(account.apiKey) && Boolean(account.secret);
  const oauth =
    account.alpaca_auth === 'oauth' &&
    typeof account.zv_oauth_link_id === 'string' &&
    account.zv_oauth_link_id.trim() !== '';
  return keys || oauth ? account : undefined;
}

function symbolItems(list: ReadonlyArray<unknown>): SymbolOption[] {
  return list.map(normalizeSymbolEntry).filter((option): option is SymbolOption => option !== null);
}

export function BulkForwardNewRunModal({ open, onClose, mode = 'new', transport }: BulkForwardNewRunModalProps) {
  const isEdit = mode === 'edit';
  const chartTabs = useChartTabStore((state) => state.chartTabs);
  const equity = useSymbolList('equity');
  const crypto = useSymbolList('crypto');
  const catalog = SymbolCatalogStore((state) => state);

  const [form, setForm] = useState<BulkRunFormState>(defaultBulkRunForm);
  const [formErrors, setFormErrors] = useState<BulkFormErrors>(emptyBulkFormErrors);
  const [paramFieldErrors, setParamFieldErrors] = useState<Record<string, string>>({});
  const [paramNames, setParamNames] = useState<string[]>([]);
  const [paramsLoading, setParamsLoading] = useState(false);
  const [paramsError, setParamsError] = useState<string | null>(null);
  const [saved, setSaved] = useState<Record<string, unknown> | null>(null);
  const [savedLoading, setSavedLoading] = useState(false);
  const [savedError, setSavedError] = useState('');
  const [submitting, setSubmitting] = useState(false);
  const [activeTab, setActiveTab] = useState('algorithm');
  const [bundles, setBundles] = useState<WorkspaceBundleOption[]>([]);

  const patch = (change: Partial<BulkRunFormState>) => setForm((current) => ({ ...current, ...change }));
  const resetParams = () => {
    setParamsLoading(false);
    setParamsError(null);
    setParamNames([]);
    setParamFieldErrors({});
    patch({ inputRows: {} });
  };

  // Opening: tab, catalogue, workspace bundles, and the defaults of a new run.
  useEffect(() => {
    if (!open) return;
    let cancelled = false;
    setActiveTab('algorithm');
    void loadSymbolCatalog();
    const root = isDesktopShell() ? getWorkspaceRootPath() : '';
    listWorkspaceBundles(root)
      .then((list) => {
        if (!cancelled) setBundles(list);
      })
      .catch(() => {
        if (!cancelled) setBundles([]);
      });
    setFormErrors(emptyBulkFormErrors);
    if (isEdit) patch({ algoId: '' });
    else {
      setForm(defaultBulkRunForm());
      resetParams();
      setSubmitting(false);
    }
    return () => {
      cancelled = true;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open, isEdit]);

  // Closing forgets the saved run and the parameter state.
  useEffect(() => {
    if (open) return;
    setSaved(null);
    setSavedLoading(false);
    setSavedError('');
    resetParams();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open]);

  // The saved run, again whenever another transport arrives while open.
  useEffect(() => {
    if (!open || !isEdit) return;
    let cancelled = false;
    setSavedLoading(true);
    setSavedError('');
    setSaved(null);
    resetParams();
    transport
      .fetchEditState()
      .then((answer) => {
        if (cancelled) return;
        if (!hasSavedRun(answer)) {
          if (transport.editStateEmptyMessage) setSavedError(transport.editStateEmptyMessage);
          return;
        }
        if (typeof answer.code !== 'string' || answer.code.trim() === '') {
          setSavedError(bulkEditorTexts.noScript);
          return;
        }
        setSaved(answer);
        const filled = formFromSavedRun(answer, readForwardParamDefaults());
        setParamNames(filled.paramNames);
        setForm(filled.form);
      })
      .catch((error: unknown) => {
        if (!cancelled) setSavedError(errorToMessage(error, 'Could not load saved bulk configuration.'));
      })
      .finally(() => {
        if (!cancelled) setSavedLoading(false);
      });
    return () => {
      cancelled = true;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open, isEdit, transport]);

  // A chosen bundle's parameters (new mode).
  useEffect(() => {
    if (!open || isEdit) return;
    const path = form.algoId.trim();
    if (path === '') {
      resetParams();
      return;
    }
    let cancelled = false;
    setParamsLoading(true);
    setParamsError(null);
    setParamNames([]);
    setParamFieldErrors({});
    if (!isDesktopShell()) {
      setParamsError(bulkEditorTexts.desktopOnly);
      setParamsLoading(false);
      return;
    }
    readTextFile(path)
      .then((text) => {
        if (cancelled) return;
        const parsed = parseRunnableBundle(text);
        if (!parsed.ok) {
          setParamsError(parsed.error);
          return;
        }
        const entry = bundleEntryFile(parsed.artifact);
        if (entry === null) {
          setParamsError(bulkEditorTexts.noEntry);
          return;
        }
        const names = scriptParamNames(entry);
        setParamNames(names);
        patch({ inputRows: rowsFromDefaults(names, readForwardParamDefaults()) });
      })
      .catch((error: unknown) => {
        if (cancelled) return;
        console.warn(`[${transport.warnTag}] load bundle params:`, error);
        setParamsError(errorToMessage(error, 'Could not read the algo file.'));
      })
      .finally(() => {
        if (!cancelled) setParamsLoading(false);
      });
    return () => {
      cancelled = true;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open, isEdit, form.algoId]);

  useEffect(() => {
    if (savedError) toastError(friendlyErrorMessage(savedError, { fallback: 'Could not load saved run.' }));
  }, [savedError]);
  useEffect(() => {
    if (paramsError) toastError(friendlyErrorMessage(paramsError, { fallback: 'Could not load algo parameters.' }));
  }, [paramsError]);

  const algoItems = useMemo(() => bulkAlgoItems(chartTabs, bundles), [chartTabs, bundles]);
  const stockItems = useMemo(() => {
    const fromList = symbolItems(equity.symbols);
    return fromList.length > 0 ? fromList : catalogSymbolItems(catalog.symbols, 'equity');
  }, [equity.symbols, catalog.symbols]);
  const cryptoItems = useMemo(() => {
    const fromList = symbolItems(crypto.symbols);
    return fromList.length > 0 ? fromList : catalogSymbolItems(catalog.symbols, 'crypto');
  }, [crypto.symbols, catalog.symbols]);
  const fundamentalsItems = useMemo(() => fundamentalsItemsOf(catalog.symbols), [catalog.symbols]);

  const showAlgoParamsSection = isEdit ? saved !== null : form.algoId.trim() !== '';
  const tabContext = { formErrors, paramFieldErrors, paramNames, algoParamsError: paramsError, showAlgoParamsSection };

  const fail = (text: string) => {
    toastError(friendlyErrorMessage(text, { fallback: 'Bulk forward run failed.' }));
  };

  async function readScript(): Promise<BulkScript | string> {
    if (isEdit) return scriptFromSavedRun(saved) ?? bulkEditorTexts.missingSaved;
    try {
      const parsed = parseRunnableBundle(await readTextFile(form.algoId.trim()));
      if (!parsed.ok) return parsed.error;
      return scriptFromBundle(parsed.artifact, bundleEntryFile(parsed.artifact)) ?? bulkEditorTexts.noEntry;
    } catch (error) {
      return errorToMessage(error, error instanceof Error ? error.message : String(error));
    }
  }

  async function submit() {
    const check = validateBulkRunForm({
      form,
      isEdit,
      savedCode: saved?.code,
      algoOptionCount: algoItems.length,
      algoParamsError: paramsError,
      paramNames,
    });
    setFormErrors(check.formErrors);
    setParamFieldErrors(check.paramFieldErrors);
    if (!check.ok) {
      const tab = firstBulkEditorTabWithError({
        ...tabContext,
        formErrors: check.formErrors,
        paramFieldErrors: check.paramFieldErrors,
      });
      if (tab) setActiveTab(tab);
      return;
    }
    setSubmitting(true);
    try {
      const script = await readScript();
      if (typeof script === 'string') return fail(script);
      const account = usableActiveAccount(useAppStore.getState().accounts);
      if (!account) return fail(bulkEditorTexts.noAccount);
      let wire;
      try {
        wire = await brokerWireCredentials(account);
      } catch (error) {
        return fail(errorToMessage(error, 'Could not get OAuth broker token.'));
      }
      const payload = buildBulkStartPayload({
        form,
        script,
        paramNames,
        saved: isEdit ? saved : null,
        alpaca: wire.alpacaWire,
        paper: wire.paper,
        sessionToken: useAppStore.getState().user?.token,
        fundamentalsItems,
      });
      const runId = transport.wsRunId(payload.bulk_run_id);
      const shape = `${payload.target_mode}, ${payload.timeframe_ui}`;
      try {
        appendRunEvent(
          isEdit
            ? {
                level: 'info',
                eventType: 'bulk_forward_edit_restart',
                summary: `Restarting ${transport.logPrefix} with edited options (${shape} bars, ${payload.period_minutes} min)…`,
              }
            : {
                level: 'info',
                eventType: 'bulk_forward_enqueue',
                summary: `Starting ${transport.logPrefix} (${shape} bars, ${payload.period_minutes} min period)…`,
              },
          { runId },
        );
        await transport.startBulk(payload);
        if (paramNames.length > 0) saveForwardParamDefaults(rowsForDefaults(paramNames, form.inputRows));
        appendRunEvent(
          {
            level: 'info',
            eventType: 'bulk_forward_started',
            summary: isEdit ? transport.startedEditMessage : transport.startedNewMessage,
          },
          { runId },
        );
        onClose();
      } catch (error) {
        const text = errorToMessage(error, 'Bulk forward failed to start.');
        appendRunEvent({ level: 'error', eventType: 'bulk_forward_start_failed', summary: text });
        fail(text);
      }
    } finally {
      setSubmitting(false);
    }
  }

  const primaryDisabled = submitting || (!isEdit && paramsLoading) || (isEdit && (savedLoading || savedError !== ''));
  const primaryText = isEdit ? (submitting ? 'Restarting…' : 'Save & restart') : submitting ? 'Starting…' : 'Run';

  return (
    <Modal
      open={open}
      onClose={onClose}
      size="lg"
      title={isEdit ? transport.titleEdit : transport.titleNew}
      description={isEdit ? transport.descriptionEdit : transport.descriptionNew}
      footer={
        <>
          <Button variant="secondary" onClick={onClose}>
            Cancel
          </Button>
          <Button variant="primary" disabled={primaryDisabled} onClick={() => void submit()}>
            {primaryText}
          </Button>
        </>
      }
    >
      <div className="flex flex-col gap-3">
        <RunConfigFileActions
          kind="bulk_forward"
          disabled={savedLoading}
          onSaveSettings={() => bulkPresetSettings(form)}
          onLoadSettings={(settings) => {
            setForm((current) =>
              formWithPreset(current, settings, {
                isEdit,
                paramNames,
                stockIds: new Set(stockItems.map((item) => item.id)),
                cryptoIds: new Set(cryptoItems.map((item) => item.id)),
                workspaceBundlePaths: new Set(bundles.map((bundle) => bundle.fullPath)),
                defaults: readForwardParamDefaults(),
              }),
            );
            setFormErrors(emptyBulkFormErrors);
            setParamFieldErrors({});
          }}
        />
        <BulkRunEditorForm
          activeTab={activeTab}
          onTabChange={setActiveTab}
          tabItems={bulkEditorTabItems(tabContext)}
          isEdit={isEdit}
          editDraft={saved}
          editLoading={savedLoading}
          algoItems={algoItems}
          algoId={form.algoId}
          onAlgoIdChange={(id) => {
            patch({ algoId: id });
            setFormErrors((errors) => ({ ...errors, algorithm: '' }));
          }}
          showAlgoParamsSection={showAlgoParamsSection}
          algoParamsLoading={paramsLoading}
          algoParamsError={paramsError}
          hasScriptParams={paramNames.length > 0}
          paramNames={paramNames}
          inputRows={form.inputRows}
          onUpdateInputRow={(name, change) => {
            setParamFieldErrors(({ [name]: _dropped, ...rest }) => rest);
            setForm((current) => ({ ...current, inputRows: updateInputRow(current.inputRows, name, change) }));
          }}
          paramFieldErrors={paramFieldErrors}
          targetScope={form.targetScope}
          onTargetScopeChange={(scope) => patch({ targetScope: scope })}
          showSelectedPickers={form.targetScope === 'selected'}
          stockItems={stockItems}
          cryptoItems={cryptoItems}
          selectedStocks={form.selectedStocks}
          selectedCrypto={form.selectedCrypto}
          onSelectedStocksChange={(ids) => patch({ selectedStocks: ids })}
          onSelectedCryptoChange={(ids) => patch({ selectedCrypto: ids })}
          stocksHint={stocksHint(equity, catalog.loading, stockItems.length)}
          cryptoHint={cryptoHint(crypto, catalog.loading, cryptoItems.length)}
          periodMinutes={form.periodMinutes}
          onPeriodMinutesChange={(text) => patch({ periodMinutes: text })}
          fullUniversePeriodHint={fullUniversePeriodHint(form, stockItems.length, cryptoItems.length)}
          timeframeUi={form.timeframeUi}
          onTimeframeUiChange={(key) => patch({ timeframeUi: key })}
          timerIntervalMs={form.timerIntervalMs}
          onTimerIntervalMsChange={(text) => patch({ timerIntervalMs: text })}
          includeFundamentals={form.includeFundamentals}
          onIncludeFundamentalsChange={(on) =>
            setForm((current) => ({
              ...current,
              includeFundamentals: on,
              fundamentalsPickerValues: on ? fundamentalsPathsWhenOn(current, fundamentalsItems) : [],
            }))
          }
          fundamentalsItems={fundamentalsItems}
          fundamentalsPickerValues={form.fundamentalsPickerValues}
          onFundamentalsPickerValuesChange={(paths) => patch({ fundamentalsPickerValues: paths })}
          fundamentalsLoading={catalog.loading}
          fundamentalsLoaded={catalog.loaded}
          includeFactors={form.includeFactors}
          onIncludeFactorsChange={(on) => patch({ includeFactors: on })}
          formErrors={formErrors}
          onClearFormError={(key) => setFormErrors((errors) => ({ ...errors, [key]: '' }))}
        />
      </div>
    </Modal>
  );
}
