// The bulk run editor's form: its values and validation texts, the option lists, presets, and the submit that
// validates, takes the script and starts the job through the transport.
import { useEffect, useMemo, useState } from 'react';
import { errorToMessage, friendlyErrorMessage, SymbolCatalogStore, toastError } from '../../frame';
import { readForwardParamDefaults, useChartTabStore, useSymbolList } from '../../markets';
import { emptyBulkFormErrors, normalizeSymbolEntry, type BulkFormErrors, type SymbolOption } from '../hub/runPayloads';
import { bulkEditorTexts, readBundleForRun, startBulkRun } from './bulkEditorFlows';
import {
  bulkAlgoItems,
  catalogSymbolItems,
  defaultBulkRunForm,
  firstBulkEditorTabWithError,
  formWithPreset,
  fundamentalsItemsOf,
  scriptFromSavedRun,
  validateBulkRunForm,
  type BulkRunFormState,
  type BulkScript,
} from './bulkRunForm';
import type { BulkRunTransport } from './bulkTransports';
import { useBulkEditorLoads } from './useBulkEditorLoads';

function symbolItems(list: ReadonlyArray<unknown>): SymbolOption[] {
  return list.map(normalizeSymbolEntry).filter((option): option is SymbolOption => option !== null);
}

const fail = (text: string) => toastError(friendlyErrorMessage(text, { fallback: 'Bulk forward run failed.' }));

export function useBulkRunEditor(open: boolean, isEdit: boolean, transport: BulkRunTransport, onClose: () => void) {
  const chartTabs = useChartTabStore((state) => state.chartTabs);
  const equity = useSymbolList('equity');
  const crypto = useSymbolList('crypto');
  const catalog = SymbolCatalogStore((state) => state);

  const [form, setForm] = useState<BulkRunFormState>(defaultBulkRunForm);
  const [formErrors, setFormErrors] = useState<BulkFormErrors>(emptyBulkFormErrors);
  const [paramFieldErrors, setParamFieldErrors] = useState<Record<string, string>>({});
  const [submitting, setSubmitting] = useState(false);
  const [activeTab, setActiveTab] = useState('algorithm');
  const loads = useBulkEditorLoads({ open, isEdit, transport, algoId: form.algoId, setForm, setParamFieldErrors });
  const { bundles, saved, paramNames, paramsError } = loads;

  // Opening: the first tab, no validation texts; a new run starts from the defaults, an edit from the saved run.
  useEffect(() => {
    if (!open) return;
    setActiveTab('algorithm');
    setFormErrors(emptyBulkFormErrors);
    if (isEdit) setForm((current) => ({ ...current, algoId: '' }));
    else {
      setForm(defaultBulkRunForm());
      setSubmitting(false);
    }
  }, [open, isEdit]);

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

  /** The script to send: the saved run's, or the chosen bundle's as the file is now. */
  async function script(): Promise<BulkScript | string> {
    if (isEdit) return scriptFromSavedRun(saved) ?? bulkEditorTexts.missingSaved;
    const read = await readBundleForRun(form.algoId.trim());
    if (read.ok) return read.script;
    const failure = read.readFailure;
    if (failure === undefined) return read.error;
    return errorToMessage(failure, failure instanceof Error ? failure.message : String(failure));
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
      const taken = await script();
      if (typeof taken === 'string') return fail(taken);
      const failure = await startBulkRun({
        isEdit,
        form,
        script: taken,
        paramNames,
        saved,
        fundamentalsItems,
        transport,
      });
      if (failure === null) onClose();
      else fail(failure);
    } finally {
      setSubmitting(false);
    }
  }

  const loadPreset = (settings: Parameters<typeof formWithPreset>[1]) => {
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
  };

  return {
    ...loads,
    form,
    setForm,
    formErrors,
    setFormErrors,
    paramFieldErrors,
    setParamFieldErrors,
    submitting,
    activeTab,
    setActiveTab,
    equity,
    crypto,
    catalog,
    algoItems,
    stockItems,
    cryptoItems,
    fundamentalsItems,
    showAlgoParamsSection,
    tabContext,
    submit,
    loadPreset,
  };
}
