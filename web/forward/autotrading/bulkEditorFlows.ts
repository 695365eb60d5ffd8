// The bulk run editor's asynchronous steps without React: reading and parsing a chosen bundle (for its
// parameters when it is chosen, and again for the script a start sends, as the file is then), loading the
// saved run, and starting the job.
import {
  brokerWireCredentials,
  errorToMessage,
  readTextFile,
  useAppStore,
  type SelectItem,
  type TradingAccount,
} from '../../frame';
import { bundleEntryFile, isDesktopShell, parseRunnableBundle, scriptParamNames } from '../../workspace';
import { readForwardParamDefaults, saveForwardParamDefaults } from '../../markets';
import { appendRunEvent } from '../../workspace';
import {
  buildBulkStartPayload,
  formFromSavedRun,
  hasSavedRun,
  rowsForDefaults,
  scriptFromBundle,
  type BulkRunFormState,
  type BulkScript,
} from './bulkRunForm';
import type { BulkRunTransport } from './bulkTransports';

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

export type BundleRead =
  | { ok: true; path: string; names: string[]; script: BulkScript }
  | { ok: false; path: string; error: string; readFailure?: unknown };

export interface BundleReadCalls {
  isDesktopShell(): boolean;
  readTextFile(path: string): Promise<string>;
}

// Calls through other features' exports happen at use, never at load: the features load in any order.
const bundleReadCalls: BundleReadCalls = {
  isDesktopShell: () => isDesktopShell(),
  readTextFile: (path) => readTextFile(path),
};

/** Reads and parses a workspace bundle: its entry script, the parameters that script reads, and its files. */
export async function readBundleForRun(path: string, calls: BundleReadCalls = bundleReadCalls): Promise<BundleRead> {
  if (!calls.isDesktopShell()) return { ok: false, path, error: bulkEditorTexts.desktopOnly };
  try {
    const parsed = parseRunnableBundle(await calls.readTextFile(path));
    if (!parsed.ok) return { ok: false, path, error: parsed.error };
    const entry = bundleEntryFile(parsed.artifact);
    const script = scriptFromBundle(parsed.artifact, entry);
    if (entry === null || script === null) return { ok: false, path, error: bulkEditorTexts.noEntry };
    return { ok: true, path, names: scriptParamNames(entry), script };
  } catch (error) {
    return { ok: false, path, error: errorToMessage(error, 'Could not read the algo file.'), readFailure: error };
  }
}

export type SavedRunLoad =
  | { ok: true; saved: Record<string, unknown>; form: BulkRunFormState; paramNames: string[] }
  /** `error` is empty when nothing came back and the transport has no text for that. */
  | { ok: false; error: string };

/** The saved run of the transport, and the form filled from it with the forward-parameter defaults. */
export async function loadSavedRun(transport: BulkRunTransport): Promise<SavedRunLoad> {
  try {
    const answer = await transport.fetchEditState();
    if (!hasSavedRun(answer)) return { ok: false, error: transport.editStateEmptyMessage ?? '' };
    if (typeof answer.code !== 'string' || answer.code.trim() === '') return { ok: false, error: bulkEditorTexts.noScript };
    const filled = formFromSavedRun(answer, readForwardParamDefaults());
    return { ok: true, saved: answer, form: filled.form, paramNames: filled.paramNames };
  } catch (error) {
    return { ok: false, error: errorToMessage(error, 'Could not load saved bulk configuration.') };
  }
}

export interface BulkStartInput {
  isEdit: boolean;
  form: BulkRunFormState;
  script: BulkScript;
  paramNames: readonly string[];
  saved: Record<string, unknown> | null;
  fundamentalsItems: readonly SelectItem[];
  transport: BulkRunTransport;
}

export interface BulkStartCalls {
  accounts(): readonly TradingAccount[];
  sessionToken(): unknown;
  brokerWireCredentials: typeof brokerWireCredentials;
  appendRunEvent: typeof appendRunEvent;
  saveForwardParamDefaults: typeof saveForwardParamDefaults;
}

const bulkStartCalls: BulkStartCalls = {
  accounts: () => useAppStore.getState().accounts,
  sessionToken: () => useAppStore.getState().user?.token,
  brokerWireCredentials: (account) => brokerWireCredentials(account),
  appendRunEvent: (event, context) => appendRunEvent(event, context),
  saveForwardParamDefaults: (defaults) => saveForwardParamDefaults(defaults),
};

/**
 * Starts the job with the active account's credentials and logs it. Returns the failure text, or null once the
 * transport took the start; the parameter values become the defaults only then.
 */
export async function startBulkRun(input: BulkStartInput, calls: BulkStartCalls = bulkStartCalls): Promise<string | null> {
  const { isEdit, form, script, paramNames, transport } = input;
  const account = usableActiveAccount(calls.accounts());
  if (!account) return bulkEditorTexts.noAccount;
  let wire;
  try {
    wire = await calls.brokerWireCredentials(account);
  } catch (error) {
    return errorToMessage(error, 'Could not get OAuth broker token.');
  }
  const payload = buildBulkStartPayload({
    form,
    script,
    paramNames,
    saved: isEdit ? input.saved : null,
    alpaca: wire.alpacaWire,
    paper: wire.paper,
    sessionToken: calls.sessionToken(),
    fundamentalsItems: input.fundamentalsItems,
  });
  const runId = transport.wsRunId(payload.bulk_run_id);
  const shape = `${payload.target_mode}, ${payload.timeframe_ui}`;
  try {
    calls.appendRunEvent(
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
    if (paramNames.length > 0) calls.saveForwardParamDefaults(rowsForDefaults(paramNames, form.inputRows));
    calls.appendRunEvent(
      {
        level: 'info',
        eventType: 'bulk_forward_started',
        summary: isEdit ? transport.startedEditMessage : transport.startedNewMessage,
      },
      { runId },
    );
    return null;
  } catch (error) {
    const text = errorToMessage(error, 'Bulk forward failed to start.');
    calls.appendRunEvent({ level: 'error', eventType: 'bulk_forward_start_failed', summary: text });
    return text;
  }
}
