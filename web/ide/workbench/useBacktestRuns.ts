// Test: backtest submissions of the active file, one after the other, with their progress in the output
// panel and their results per tab. Leaving the IDE ends the backtest in flight (its socket closes); while one
// runs or a tab holds a result, leaving the page asks first.
import { useCallback, useEffect, useRef, useState, type RefObject } from 'react';
import { setNavigationGuard, useAppStore } from '../../frame';
import { runOptimization } from '../optimisation/optimizationLoops';
import type { useOrvantelixOutputPanel } from '../output/OutputPanelProvider';
import type { useIdeWorkspaceActions } from '../../workspace';
import { requestBacktestStop, runBacktestSubmission, type BacktestFlowDeps, type StopRequest } from './backtestFlow';
import type { IdeTab } from '../../workspace';
import type { WorkspaceState } from '../../workspace';
import { shouldConfirmLeaveFor, type TestResultEntry, type TestResultsByTabId } from './workbenchRules';

export interface BacktestRunsInput {
  actions: ReturnType<typeof useIdeWorkspaceActions>;
  latest(): WorkspaceState & { activeTab: IdeTab | undefined };
  liveText(): string;
  outputRef: RefObject<ReturnType<typeof useOrvantelixOutputPanel>>;
  results: TestResultsByTabId;
  readResults(): TestResultsByTabId;
  setEntry(tabId: string, entry: TestResultEntry | null): void;
  showTestResults(): void;
}

export function useBacktestRuns(input: BacktestRunsInput) {
  const { actions, latest, liveText, outputRef, results, readResults, setEntry, showTestResults } = input;
  const [backtestPending, setBacktestPending] = useState(false);
  const [runningTabId, setRunningTabId] = useState<string | null>(null);
  const stopRef = useRef<StopRequest>({ requested: false, controller: null });

  /** The entry of a deleted tab is not written. */
  const submitBacktest = useCallback(
    async (submission: unknown) => {
      const current = latest();
      const deps: BacktestFlowDeps = {
        appendOutputLine: (text, options) => outputRef.current.appendOutputLine(text, options),
        appendOutputPlot: (plot) => outputRef.current.appendOutputPlot(plot),
        clearOutput: outputRef.current.clearOutput,
        setBacktestProgress: (progress) => outputRef.current.setBacktestProgress(progress),
        clearBacktestProgress: () => outputRef.current.clearBacktestProgress(),
        setEntry: (tabId, entry) => {
          if (actions.getState().tabs.some((tab) => tab.tabId === tabId)) setEntry(tabId, entry);
        },
        showTestResults,
        setPending: (tabId) => {
          setBacktestPending(tabId !== null);
          setRunningTabId(tabId);
        },
        stop: stopRef.current,
        runOptimization: (kind, search, context) => runOptimization(kind, search, context, deps),
      };
      await runBacktestSubmission(
        submission,
        {
          text: current.activeTab === undefined ? '' : liveText(),
          activeTab: current.activeTab,
          tabs: current.tabs,
          folders: current.folders,
          account: useAppStore.getState().accounts.find((account) => account.torvane_active),
        },
        deps,
      );
    },
    [actions, latest, liveText, outputRef, setEntry, showTestResults],
  );
  usePublishTestResults(setEntry, readResults, submitBacktest);

  useEffect(() => {
    const stop = stopRef.current;
    return () => requestBacktestStop(stop);
  }, []);

  useEffect(() => {
    setNavigationGuard({ shouldConfirmLeave: () => shouldConfirmLeaveFor(backtestPending, results) });
    return () => setNavigationGuard(null);
  }, [backtestPending, results]);

  const stopBacktest = useCallback(() => requestBacktestStop(stopRef.current), []);

  return { backtestPending, runningTabId, submitBacktest, stopBacktest };
}

/**
 * The e2e build reaches the per-tab test state and the backtest submission through the test hooks: browser tests
 * hand exact requests in past the dialog, and read the entries until the results pane shows them.
 */
function usePublishTestResults(
  setEntry: (tabId: string, entry: TestResultEntry | null) => void,
  results: () => TestResultsByTabId,
  submitBacktest: (submission: unknown) => Promise<void>,
): void {
  useEffect(() => {
    if (import.meta.env.MODE !== 'e2e') return;
    const hooks = ((window as unknown as { __orvTestHooks?: Record<string, unknown> }).__orvTestHooks ??= {});
    hooks.setIdeTestResult = setEntry;
    hooks.ideTestResults = results;
    hooks.submitIdeBacktest = submitBacktest;
    return () => {
      delete hooks.setIdeTestResult;
      delete hooks.ideTestResults;
      delete hooks.submitIdeBacktest;
    };
  }, [setEntry, results, submitBacktest]);
}

/** The backtest dialog: Test opens it with the text it reads its parameters from, taken at that moment. */
export function useBacktestDialog(latest: () => { activeTab: IdeTab | undefined }, liveText: () => string) {
  const [open, setOpen] = useState(false);
  const [editorCode, setEditorCode] = useState('');
  const openDialog = useCallback(() => {
    setEditorCode(latest().activeTab === undefined ? '' : liveText());
    setOpen(true);
  }, [latest, liveText]);
  const close = useCallback(() => setOpen(false), []);
  return { open, editorCode, openDialog, close };
}
