// What the bulk run editor reads while open: the workspace bundles, the saved run (edit mode) and a chosen
// bundle's parameters and script (new mode). Each load carries a cancel flag, so a late answer never lands on
// a closed or changed editor; closing forgets the saved run and the parameter state.
import { useCallback, useEffect, useState, type Dispatch, type SetStateAction } from 'react';
import { friendlyErrorMessage, loadSymbolCatalog, toastError } from '../../frame';
import { getWorkspaceRootPath, isDesktopShell, listWorkspaceBundles } from '../../workspace';
import { readForwardParamDefaults } from '../../markets';
import { loadSavedRun, readBundleForRun } from './bulkEditorFlows';
import { rowsFromDefaults, type BulkRunFormState, type WorkspaceBundleOption } from './bulkRunForm';
import type { BulkRunTransport } from './bulkTransports';

export interface BulkEditorLoadsInput {
  open: boolean;
  isEdit: boolean;
  transport: BulkRunTransport;
  algoId: string;
  setForm: Dispatch<SetStateAction<BulkRunFormState>>;
  setParamFieldErrors: Dispatch<SetStateAction<Record<string, string>>>;
}

export interface BulkEditorLoads {
  bundles: WorkspaceBundleOption[];
  saved: Record<string, unknown> | null;
  savedLoading: boolean;
  savedError: string;
  paramNames: string[];
  paramsLoading: boolean;
  paramsError: string | null;
}

export function useBulkEditorLoads(input: BulkEditorLoadsInput): BulkEditorLoads {
  const { open, isEdit, transport, algoId, setForm, setParamFieldErrors } = input;
  const [bundles, setBundles] = useState<WorkspaceBundleOption[]>([]);
  const [saved, setSaved] = useState<Record<string, unknown> | null>(null);
  const [savedLoading, setSavedLoading] = useState(false);
  const [savedError, setSavedError] = useState('');
  const [paramNames, setParamNames] = useState<string[]>([]);
  const [paramsLoading, setParamsLoading] = useState(false);
  const [paramsError, setParamsError] = useState<string | null>(null);

  const resetParams = useCallback(() => {
    setParamsLoading(false);
    setParamsError(null);
    setParamNames([]);
    setParamFieldErrors({});
    setForm((current) => ({ ...current, inputRows: {} }));
  }, [setForm, setParamFieldErrors]);

  // Opening: the catalogue and the workspace bundles.
  useEffect(() => {
    if (!open) return;
    let cancelled = false;
    void loadSymbolCatalog();
    const root = isDesktopShell() ? getWorkspaceRootPath() : '';
    listWorkspaceBundles(root)
      .then((list) => {
        if (!cancelled) setBundles(list);
      })
      .catch(() => {
        if (!cancelled) setBundles([]);
      });
    return () => {
      cancelled = true;
    };
  }, [open]);

  useEffect(() => {
    if (open) return;
    setSaved(null);
    setSavedLoading(false);
    setSavedError('');
    resetParams();
  }, [open, resetParams]);

  // The saved run, again whenever another transport arrives while open.
  useEffect(() => {
    if (!open || !isEdit) return;
    let cancelled = false;
    setSavedLoading(true);
    setSavedError('');
    setSaved(null);
    resetParams();
    void loadSavedRun(transport).then((load) => {
      if (cancelled) return;
      setSavedLoading(false);
      if (!load.ok) {
        setSavedError(load.error);
        return;
      }
      setSaved(load.saved);
      setParamNames(load.paramNames);
      setForm(load.form);
    });
    return () => {
      cancelled = true;
    };
  }, [open, isEdit, transport, resetParams, setForm]);

  // A chosen bundle's parameters (new mode).
  useEffect(() => {
    if (!open || isEdit) return;
    const path = algoId.trim();
    if (path === '') {
      resetParams();
      return;
    }
    let cancelled = false;
    setParamsLoading(true);
    setParamsError(null);
    setParamNames([]);
    setParamFieldErrors({});
    void readBundleForRun(path).then((read) => {
      if (cancelled) return;
      setParamsLoading(false);
      if (!read.ok) {
        if (read.readFailure !== undefined) console.warn(`[${transport.warnTag}] load bundle params:`, read.readFailure);
        setParamsError(read.error);
        return;
      }
      setParamNames(read.names);
      setForm((current) => ({ ...current, inputRows: rowsFromDefaults(read.names, readForwardParamDefaults()) }));
    });
    return () => {
      cancelled = true;
    };
  }, [open, isEdit, algoId, transport.warnTag, resetParams, setForm, setParamFieldErrors]);

  useEffect(() => {
    if (savedError) toastError(friendlyErrorMessage(savedError, { fallback: 'Could not load saved run.' }));
  }, [savedError]);
  useEffect(() => {
    if (paramsError) toastError(friendlyErrorMessage(paramsError, { fallback: 'Could not load algo parameters.' }));
  }, [paramsError]);

  return { bundles, saved, savedLoading, savedError, paramNames, paramsLoading, paramsError };
}
