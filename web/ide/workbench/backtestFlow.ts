// The workbench's backtest submission: checks, the single backtest with its progress and settlement, and the
// stop request that Stop acts on. Kept apart from the component so the order of its effects is testable.

import { friendlyErrorMessage, withSecretsHeld, type TradingAccount } from '../../frame';
import {
  attachBrokerTokenToBacktest,
  backtestRequestSecrets,
  type BacktestRequest,
  type BacktestSubmission,
  type WorkspaceModule,
} from '../backtest/backtestRequest';
import {
  ABORTED,
  BACKTEST_FAILED_ENTRY_TEXT,
  NO_RESULTS_TEXT,
  runBacktestSocket,
  type BacktestPlot,
  type BacktestRunResult,
  type BacktestSocketOptions,
} from '../backtest/backtestSocket';
import type { IdeFolder, IdeTab } from '../../workspace';
import type { BacktestProgress } from '../output/backtestProgress';
import { workspaceRunModules } from '../runs/scriptRunFlow';
import type { TestResultEntry } from './workbenchRules';

export const NO_TAB_TEXT = 'Open a file before running a backtest.';
export const NO_CODE_TEXT = 'Open a file with strategy code before running a backtest.';
export const INVALID_SUBMISSION_TEXT = 'Invalid backtest submission.';
export const STOPPED_OUTPUT_TEXT = 'Backtest stopped by user.';
export const STOPPED_ENTRY_TEXT = 'Stopped by user.';

/** The stop flag and the controller of the run in flight; shared by the loops and the Stop button. */
export interface StopRequest {
  requested: boolean;
  controller: AbortController | null;
}

export type SubmissionKind = 'single' | 'grid' | 'genetic';

/** Which way a submission runs, or null for one the workbench cannot run. */
export function classifySubmission(submission: unknown): SubmissionKind | null {
  if (typeof submission !== 'object' || submission === null) return null;
  const s = submission as Record<string, unknown>;
  if (s.type === 'genetic_optimization' && s.payloadBase != null && s.genetic != null) return 'genetic';
  if (s.type === 'optimization' && Array.isArray(s.runs) && s.runs.length > 0) return 'grid';
  if (s.type === 'single' && s.payload != null) return 'single';
  return null;
}

/** The workspace keys of a run payload: the entry's flat name and every file, the entry with its live text. */
export function workspaceModulesOf(
  tabs: readonly IdeTab[],
  folders: readonly IdeFolder[],
  activeTab: IdeTab | undefined,
  liveText: string,
): { entry_filename: string; workspace_modules: WorkspaceModule[] } | Record<string, never> {
  const modules = workspaceRunModules(tabs, folders, activeTab?.tabId ?? null, liveText);
  return modules === null ? {} : { entry_filename: modules.entryFilename, workspace_modules: modules.workspaceModules };
}

/** What a submission reads at its start: edits made while it runs do not reach its runs. */
export interface SubmissionContext {
  text: string;
  tabId: string;
  activeTab: IdeTab;
  tabs: readonly IdeTab[];
  folders: readonly IdeFolder[];
  account: TradingAccount | undefined;
}

export interface BacktestFlowDeps {
  appendOutputLine(text: string, options?: { variant?: 'default' | 'error' }): void;
  appendOutputPlot(plot: BacktestPlot): void;
  clearOutput(): void;
  setBacktestProgress(progress: BacktestProgress): void;
  clearBacktestProgress(): void;
  /** Writes a tab's entry; a tab deleted meanwhile gets none. */
  setEntry(tabId: string, entry: TestResultEntry): void;
  showTestResults(): void;
  /** The submission is in flight for a tab (or no longer, with null). */
  setPending(tabId: string | null): void;
  stop: StopRequest;
  attachToken?: typeof attachBrokerTokenToBacktest;
  runSocket?: (request: unknown, options: BacktestSocketOptions) => Promise<BacktestRunResult>;
  /** The optimisation loops, once they exist: brute force and genetic. */
  runOptimization?(kind: 'grid' | 'genetic', submission: BacktestSubmission, context: SubmissionContext): Promise<void>;
}

const failureText = (error: unknown): string => {
  const text = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  return text || BACKTEST_FAILED_ENTRY_TEXT;
};

/** Carries a validated submission out; with no tab or no code it only says so. */
export async function runBacktestSubmission(
  submission: unknown,
  context: Omit<SubmissionContext, 'tabId' | 'activeTab'> & { activeTab: IdeTab | undefined },
  deps: BacktestFlowDeps,
): Promise<void> {
  const { activeTab } = context;
  if (activeTab === undefined) {
    deps.appendOutputLine(NO_TAB_TEXT, { variant: 'error' });
    return;
  }
  if (context.text.trim() === '') {
    deps.appendOutputLine(NO_CODE_TEXT, { variant: 'error' });
    return;
  }
  const kind = classifySubmission(submission);
  if (kind === null) {
    deps.appendOutputLine(INVALID_SUBMISSION_TEXT, { variant: 'error' });
    return;
  }
  const tabId = activeTab.tabId;
  deps.clearOutput();
  deps.clearBacktestProgress();
  deps.setPending(tabId);
  deps.stop.requested = false;
  deps.stop.controller = null;
  const run: SubmissionContext = { ...context, activeTab, tabId };
  try {
    if (kind === 'single') await runSingleBacktest((submission as { payload: BacktestRequest }).payload, run, deps);
    else if (deps.runOptimization) await deps.runOptimization(kind, submission as BacktestSubmission, run);
    else throw new Error('Optimisation runs are not available.');
  } catch (error) {
    const text = failureText(error);
    deps.appendOutputLine(`Backtest failed: ${text}`, { variant: 'error' });
    deps.setEntry(tabId, { error: text });
    deps.showTestResults();
  } finally {
    deps.stop.controller = null;
    deps.stop.requested = false;
    deps.setPending(null);
    deps.clearBacktestProgress();
  }
}

/** What one run hands on besides its output: engine progress, and the result payload as soon as it comes. */
export interface BacktestRunHandlers {
  onProgress?(progress: BacktestProgress): void;
  onResult?(result: Record<string, unknown>): void;
}

/** One run's outcome, the result payload seen on the way and whether error output arrived. */
export interface SentBacktest {
  outcome: BacktestRunResult;
  resultSeen: Record<string, unknown> | undefined;
  stderrSeen: boolean;
}

/**
 * Sends one payload with the captured code and the workspace modules, the broker token fetched right before,
 * and waits for its end; the run's controller is the stop request's while it lasts. Never throws: a failure
 * becomes the outcome's error.
 */
export async function sendBacktestRun(
  payload: BacktestRequest,
  context: SubmissionContext,
  deps: BacktestFlowDeps,
  handlers: BacktestRunHandlers = {},
): Promise<SentBacktest> {
  // A copy: the submission's payload stays as the modal built it, and the token goes only into this run's request.
  const request: BacktestRequest = {
    ...structuredClone(payload),
    code: context.text,
    ...workspaceModulesOf(context.tabs, context.folders, context.activeTab, context.text),
  };
  const controller = new AbortController();
  deps.stop.controller = controller;
  const sent: SentBacktest = { outcome: {}, resultSeen: undefined, stderrSeen: false };
  try {
    await (deps.attachToken ?? attachBrokerTokenToBacktest)(request, context.account);
    sent.outcome = await withSecretsHeld(backtestRequestSecrets(request), () =>
      (deps.runSocket ?? runBacktestSocket)(request, {
        signal: controller.signal,
        onStdoutChunk: (text) => deps.appendOutputLine(text),
        onStderrChunk: (text) => {
          sent.stderrSeen = true;
          deps.appendOutputLine(text, { variant: 'error' });
        },
        onPlot: (plot) => deps.appendOutputPlot(plot),
        onProgress: (progress) => handlers.onProgress?.(progress as BacktestProgress),
        onResult: (result) => {
          sent.resultSeen = result;
          handlers.onResult?.(result);
        },
      }),
    );
  } catch (error) {
    sent.outcome = { error: failureText(error) };
  }
  deps.stop.controller = null;
  return sent;
}

/** One backtest of one parameter set: progress, the result shown as soon as it comes, then the settlement. */
export async function runSingleBacktest(
  payload: BacktestRequest,
  context: SubmissionContext,
  deps: BacktestFlowDeps,
): Promise<void> {
  const { tabId } = context;
  deps.setBacktestProgress({ phase: 'single', current: 0, total: 1 });
  deps.setEntry(tabId, { running: true });
  const { outcome, resultSeen, stderrSeen } = await sendBacktestRun(payload, context, deps, {
    onProgress: (progress) => deps.setBacktestProgress(progress),
    onResult: (result) => {
      deps.setBacktestProgress({ phase: 'single', current: 1, total: 1 });
      deps.setEntry(tabId, { success: result });
      deps.showTestResults();
    },
  });
  settleSingleBacktest(outcome, resultSeen, stderrSeen, tabId, deps);
}

function settleSingleBacktest(
  outcome: BacktestRunResult,
  resultSeen: Record<string, unknown> | undefined,
  stderrSeen: boolean,
  tabId: string,
  deps: BacktestFlowDeps,
): void {
  const fail = (text: string) => {
    deps.appendOutputLine(text, { variant: 'error' });
    deps.setEntry(tabId, { error: text });
    deps.showTestResults();
  };
  if (outcome.error === ABORTED) {
    deps.appendOutputLine(STOPPED_OUTPUT_TEXT);
    deps.setEntry(tabId, { error: STOPPED_ENTRY_TEXT });
    deps.showTestResults();
  } else if (typeof outcome.error === 'string') {
    fail(friendlyErrorMessage(outcome.error, { fallback: BACKTEST_FAILED_ENTRY_TEXT }));
  } else if (typeof outcome.exitCode === 'number' && outcome.exitCode !== 0 && !stderrSeen) {
    fail(`Backtest exited with code ${outcome.exitCode}`);
  } else if (typeof outcome.result === 'object' && outcome.result !== null) {
    if (resultSeen === undefined) deps.setEntry(tabId, { success: outcome.result });
    deps.showTestResults();
  } else {
    deps.setEntry(tabId, { error: NO_RESULTS_TEXT });
    deps.showTestResults();
  }
}

/** Stop: the flag for the loops, and the run in flight ends at once. */
export function requestBacktestStop(stop: StopRequest): void {
  stop.requested = true;
  try {
    stop.controller?.abort();
  } catch {
    // Nothing to stop.
  }
}
