// The IDE's main view: the open files, the view switch and run toolbar, the IDE menu bar, and the editor or
// the test results of the active file. It holds the per-tab test state and registers the leave guard and the
// menus' bridges while it is mounted.

import { lazy, Suspense, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import {
  Button,
  documentsDir,
  joinPath,
  Loader,
  openDialog,
  readTextFile,
  saveDialog,
  setNavigationGuard,
  StopCircle,
  Tabs,
  useAppStore,
  writeTextFile,
} from '../../frame';
import { DebugActions } from '../debugger/DebugActions';
import { useIdeDebugRun } from '../debugger/useIdeDebugRun';
import { IdeCodeEditor, type IdeCodeEditorHandle, type IdeCodeEditorProps } from '../editor/IdeCodeEditor';
import { NewFileModal } from '../files/dialogs';
import { workbenchStateText } from '../layout/IdeWorkbenchArea';
import { isDesktopShell } from '../../workspace';
import { useOrvantelixOutputPanel } from '../output/OutputPanelProvider';
import { runScriptFlow, workspaceRunModules } from '../runs/scriptRunFlow';
import { useIdeWorkspaceActions, useIdeWorkspaceNames, useIdeWorkspaceSelector } from '../../workspace';
import type { WorkspaceState } from '../../workspace';
import type { IdeTab } from '../../workspace';
import { flushIdeEditorUiState } from '../../workspace';
import { runOptimization } from '../optimisation/optimizationLoops';
import { requestBacktestStop, runBacktestSubmission, type BacktestFlowDeps, type StopRequest } from './backtestFlow';
import { setActiveEditorHandle, setImportPythonHandler, setSaveAsHandler, showIdeMessage } from './bridges';
import { runCompileFlow } from './compileFlow';
import type { IdePackage } from '../packages/idePackagesClient';
import { useOptionalIdePackages } from '../packages/OrvantelixIdePackagesProvider';
import { RunToolbarIcon, TestResultsPane, TestToolbarIcon } from '../results';
import { EditorTabStrip, type EditorTabHead } from './EditorTabStrip';
import { useFolderResync } from './useFolderResync';
import {
  readEditorFontSizePx,
  readEditorThemeId,
  writeEditorFontSizePx,
  writeEditorThemeId,
  type EditorThemeId,
} from './editorPrefs';
import { IdeMenuBar } from './IdeMenuBar';
import {
  compileButtonState,
  duplicateNameError,
  isRunDisclaimerSkipped,
  pruneTestResults,
  runImportFlow,
  saveAsSuggestedName,
  shouldConfirmLeaveFor,
  type PendingRunAction,
  type TestResultEntry,
  type TestResultsByTabId,
} from './workbenchRules';

const OrvantelixSaveAsModal = lazy(() => import('./OrvantelixSaveAsModal'));
const RunDisclaimerModal = lazy(() => import('../runs/RunDisclaimerModal'));
const IdeBacktestModal = lazy(() => import('../backtest/IdeBacktestModal'));

type WorkbenchView = 'code' | 'testResults';

const viewItems = [
  { key: 'code', label: 'Code Editor' },
  { key: 'testResults', label: 'Test Results' },
];

const noLines: readonly number[] = [];

const activeTabOf = (state: Pick<WorkspaceState, 'tabs' | 'activeTabId'>): IdeTab | undefined =>
  state.activeTabId === null ? undefined : state.tabs.find((tab) => tab.tabId === state.activeTabId);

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

/**
 * The workbench follows the workspace's names, folders, open list and active file; a keystroke redraws only
 * the editor and the Compile button, which show the text. Handlers read the texts as they are at that moment.
 */
export function IdeWorkbench() {
  const actions = useIdeWorkspaceActions();
  const names = useIdeWorkspaceNames();
  const { workspaceReady, workspaceRootPath, activeTabId, tabs, folders } = names;
  // Its name, folder and id; its text may be older than the editor's.
  const activeTab = useMemo(() => activeTabOf({ tabs, activeTabId }), [tabs, activeTabId]);
  const [view, setView] = useState<WorkbenchView>('code');
  const [testResultsByTabId, setTestResultsByTabId] = useState<TestResultsByTabId>({});
  const [backtestPending, setBacktestPending] = useState(false);
  const [runningTabId, setRunningTabId] = useState<string | null>(null);
  const stopRef = useRef<StopRequest>({ requested: false, controller: null });
  const [runPending, setRunPending] = useState(false);
  const [pendingRunAction, setPendingRunAction] = useState<PendingRunAction>({ kind: 'none' });
  const [disclaimer, setDisclaimer] = useState<'run' | 'info' | null>(null);
  const [backtestOpen, setBacktestOpen] = useState(false);
  // The text the dialog reads its parameters from, taken when Test opens it.
  const [backtestEditorCode, setBacktestEditorCode] = useState('');
  const output = useOrvantelixOutputPanel();
  const outputRef = useRef(output);
  outputRef.current = output;
  // The script run in flight: Stop and leaving the IDE abort it, which closes its socket.
  const runControllerRef = useRef<AbortController | null>(null);
  const [compilePending, setCompilePending] = useState(false);
  // The installed IDE packages go into a compiled bundle's record; outside the IDE page there are none.
  const packagesRef = useRef<readonly IdePackage[]>([]);
  packagesRef.current = useOptionalIdePackages()?.packages ?? [];
  const [newFileOpen, setNewFileOpen] = useState(false);
  const [saveAsOpen, setSaveAsOpen] = useState(false);
  const [themeId, setThemeId] = useState<EditorThemeId | string>(readEditorThemeId);
  const [fontSizePx, setFontSizePx] = useState(readEditorFontSizePx);
  const editorRef = useRef<IdeCodeEditorHandle>(null);
  /** The workspace as it is now, with its active file. */
  const latest = useCallback(() => {
    const state = actions.getState();
    return { ...state, activeTab: activeTabOf(state) };
  }, [actions]);

  // The debugger's start waits here while the run disclaimer is open.
  const debugStartRef = useRef<(() => void) | null>(null);
  const debug = useIdeDebugRun({
    editorRef,
    activeTabId,
    activeTab,
    tabs,
    folders,
    readWorkspace: latest,
    onSelectTab: actions.handleSelect,
    runPending,
    backtestPending,
    onRequestDisclaimer: (start) => {
      debugStartRef.current = start;
      setPendingRunAction({ kind: 'debugRun' });
      setDisclaimer('run');
    },
  });

  useEffect(() => writeEditorThemeId(themeId), [themeId]);
  useEffect(() => writeEditorFontSizePx(fontSizePx), [fontSizePx]);

  const setEntry = useCallback((tabId: string, entry: TestResultEntry | null) => {
    setTestResultsByTabId((current) => {
      const next = { ...current };
      if (entry === null) delete next[tabId];
      else next[tabId] = entry;
      return next;
    });
  }, []);
  const resultsRef = useRef(testResultsByTabId);
  resultsRef.current = testResultsByTabId;

  const openNewFile = useCallback(() => setNewFileOpen(true), []);

  // Entries of deleted tabs go (a keystroke deletes none); with no active tab the view returns to the code.
  useEffect(() => setTestResultsByTabId((current) => pruneTestResults(current, tabs)), [tabs]);
  useEffect(() => {
    if (activeTabId === null) setView('code');
  }, [activeTabId]);

  useFolderResync(workspaceReady, workspaceRootPath, actions.resyncWorkspaceWithDiskNow, isDesktopShell);

  useEffect(() => {
    setNavigationGuard({ shouldConfirmLeave: () => shouldConfirmLeaveFor(backtestPending, testResultsByTabId) });
    return () => setNavigationGuard(null);
  }, [backtestPending, testResultsByTabId]);

  /** The editor's text of the active tab, else its stored content. */
  const liveText = useCallback((): string => {
    const fromEditor = editorRef.current?.getValue();
    if (typeof fromEditor === 'string' && editorRef.current !== null) return fromEditor;
    return latest().activeTab?.content ?? '';
  }, [latest]);

  /** The backtest submission handler: runs go one after the other; the entry of a deleted tab is not written. */
  const submitBacktest = useCallback(
    async (submission: unknown) => {
      const current = latest();
      const out = outputRef.current;
      const deps: BacktestFlowDeps = {
        appendOutputLine: (text, options) => outputRef.current.appendOutputLine(text, options),
        appendOutputPlot: (plot) => outputRef.current.appendOutputPlot(plot),
        clearOutput: out.clearOutput,
        setBacktestProgress: (progress) => outputRef.current.setBacktestProgress(progress),
        clearBacktestProgress: () => outputRef.current.clearBacktestProgress(),
        setEntry: (tabId, entry) => {
          if (actions.getState().tabs.some((tab) => tab.tabId === tabId)) setEntry(tabId, entry);
        },
        showTestResults: () => setView('testResults'),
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
    [actions, latest, liveText, setEntry],
  );
  const readResults = useCallback(() => resultsRef.current, []);
  usePublishTestResults(setEntry, readResults, submitBacktest);

  // Leaving the IDE ends the backtest in flight: its socket closes.
  useEffect(() => {
    const stop = stopRef.current;
    return () => requestBacktestStop(stop);
  }, []);

  const available = workspaceReady && activeTab !== undefined;
  const availableRef = useRef(available);
  availableRef.current = available;

  const openSaveAs = useCallback(() => {
    if (availableRef.current) setSaveAsOpen(true);
    else void showIdeMessage('Open a file in the editor to use Save As.');
  }, []);

  useEffect(() => {
    setActiveEditorHandle({
      isAvailable: () => availableRef.current,
      getTitle: () => latest().activeTab?.title || 'untitled',
      getContent: liveText,
    });
    setImportPythonHandler(() => {
      const current = actions.getState();
      return runImportFlow({
        ready: current.workspaceReady,
        rootPath: current.workspaceRootPath,
        tabs: current.tabs,
        pickFiles: () =>
          openDialog({
            multiple: true,
            filters: [
              { name: 'Python', extensions: ['py'] },
              { name: 'JSON', extensions: ['json'] },
              { name: 'All files', extensions: ['*'] },
            ],
          }),
        readText: (path) => readTextFile(path),
        importPyFilesAsTabs: actions.importPyFilesAsTabs,
        message: showIdeMessage,
      });
    });
    setSaveAsHandler(openSaveAs);
    return () => {
      setActiveEditorHandle(null);
      setImportPythonHandler(null);
      setSaveAsHandler(null);
    };
  }, [actions, latest, liveText, openSaveAs]);

  useEffect(() => () => void flushIdeEditorUiState(), []);
  useEffect(() => () => runControllerRef.current?.abort(), []);

  const startScriptRun = useCallback(async () => {
    const current = actions.getState();
    const code = liveText();
    const controller = new AbortController();
    runControllerRef.current = controller;
    setRunPending(true);
    try {
      await runScriptFlow({
        code,
        modules: workspaceRunModules(current.tabs, current.folders, current.activeTabId, code),
        output: outputRef.current,
        signal: controller.signal,
      });
    } finally {
      if (runControllerRef.current === controller) runControllerRef.current = null;
      setRunPending(false);
    }
  }, [actions, liveText]);

  const onRun = useCallback(() => {
    if (isRunDisclaimerSkipped()) {
      void startScriptRun();
      return;
    }
    setPendingRunAction({ kind: 'run' });
    setDisclaimer('run');
  }, [startScriptRun]);

  const onStopRun = useCallback(() => {
    try {
      runControllerRef.current?.abort();
    } catch {
      // The run ends either way.
    }
  }, []);

  const onAcknowledgeRun = useCallback(() => {
    const action = pendingRunAction;
    setPendingRunAction({ kind: 'none' });
    if (action.kind === 'run') void startScriptRun();
    else if (action.kind === 'debugRun') debugStartRef.current?.();
    else if (action.kind === 'backtest' && action.submission != null) void submitBacktest(action.submission);
  }, [pendingRunAction, startScriptRun, submitBacktest]);

  const onTest = useCallback(() => {
    setBacktestEditorCode(latest().activeTab === undefined ? '' : liveText());
    setBacktestOpen(true);
  }, [latest, liveText]);

  // The dialog opens without the disclaimer; its submission passes the run gate.
  const onBacktestSubmitted = useCallback(
    (submission: unknown) => {
      if (isRunDisclaimerSkipped()) {
        void submitBacktest(submission);
        return;
      }
      setPendingRunAction({ kind: 'backtest', submission });
      setDisclaimer('run');
    },
    [submitBacktest],
  );

  const closeDisclaimer = useCallback(() => {
    setDisclaimer(null);
    setPendingRunAction({ kind: 'none' });
  }, []);

  const compileActive = useCallback(async () => {
    const current = latest();
    setCompilePending(true);
    try {
      await runCompileFlow({
        ready: current.workspaceReady,
        activeTab: current.activeTab,
        tabs: current.tabs,
        folders: current.folders,
        packages: packagesRef.current,
        workspaceRootPath: current.workspaceRootPath,
        liveText,
        isDesktopShell,
        documentsDir,
        joinPath,
        saveDialog,
        writeTextFile,
        message: showIdeMessage,
      });
    } finally {
      setCompilePending(false);
    }
  }, [latest, liveText]);

  const onEditorChange = useCallback(
    (text: string) => {
      if (activeTabId !== null) actions.updateTabContent(activeTabId, text);
    },
    [actions, activeTabId],
  );

  const highlight = names.aiLineHighlight;
  const highlightLines = highlight !== null && highlight.tabId === activeTabId ? highlight.lineNumbers1 : noLines;
  const busy = runPending || backtestPending || compilePending || debug.debugRunPending;
  const activeFolderId = activeTab?.folderId ?? null;

  const newFileModal = (
    <NewFileModal
      open={newFileOpen}
      onClose={() => setNewFileOpen(false)}
      validateName={(name) => duplicateNameError(actions.getState().tabs, null, name)}
      onCreate={(name) => actions.addTab(null, name)}
    />
  );
  // Loaded once the workbench shows and then kept mounted, closed, so that it opens at once.
  const backtestModal = (
    <Suspense fallback={null}>
      <IdeBacktestModal
        open={backtestOpen}
        onClose={() => setBacktestOpen(false)}
        onSubmitValidated={onBacktestSubmitted}
        editorCode={backtestEditorCode}
      />
    </Suspense>
  );

  // Kept in both views: a start it holds may find the file gone once it is acknowledged.
  const disclaimerModal =
    disclaimer !== null ? (
      <Suspense fallback={null}>
        <RunDisclaimerModal open variant={disclaimer} onClose={closeDisclaimer} onAcknowledgeRun={onAcknowledgeRun} />
      </Suspense>
    ) : null;

  if (!workspaceReady || activeTab === undefined) {
    const [heading, ...rest] = workbenchStateText(workspaceReady, workspaceRootPath, isDesktopShell());
    return (
      <section aria-label="Workbench" className="flex min-h-0 min-w-0 flex-1 flex-col">
        {workspaceReady ? <WorkbenchTabStrip onNewFile={openNewFile} /> : null}
        <div className="flex min-h-0 flex-1 flex-col items-center justify-center gap-2 p-6 text-center text-sm text-text-secondary">
          <p className={rest.length > 0 ? 'font-semibold text-text-primary' : undefined}>{heading}</p>
          {rest.map((line) => (
            <p key={line}>{line}</p>
          ))}
        </div>
        {newFileModal}
        {backtestModal}
        {disclaimerModal}
      </section>
    );
  }

  // While a backtest is in flight the Test Results view shows the running tab.
  const shownTab = (runningTabId !== null && tabs.find((tab) => tab.tabId === runningTabId)) || activeTab;
  const resultEntry = testResultsByTabId[shownTab.tabId];
  return (
    <section aria-label="Workbench" className="flex min-h-0 min-w-0 flex-1 flex-col">
      <WorkbenchTabStrip onNewFile={openNewFile} />
      {/* In a narrow workbench the run actions wrap under the view switch rather than run under the sidebar. */}
      <div
        role="group"
        aria-label="IDE view"
        className="flex shrink-0 flex-wrap items-center justify-between gap-2 px-2 py-1"
      >
        <Tabs
          items={viewItems}
          variant="border"
          size="xs"
          activeKey={view}
          onChange={(key) => setView(key as WorkbenchView)}
        />
        <div role="toolbar" aria-label="Run actions" className="flex flex-wrap items-center justify-end gap-1">
          {backtestPending ? <Loader size="sm" inline label="Waiting for test results" /> : null}
          {/* Run, Test and Debug Run start the flows of the script runs, the backtest and the debugger. */}
          <DebugActions {...debug.toolbarProps} groupClass="flex flex-wrap items-center gap-1" />
          {backtestPending ? (
            <Button
              size="xs"
              variant="secondary"
              label="Stop backtest"
              aria-label="Stop backtest"
              title="Stop backtest"
              icon={<StopCircle size={14} aria-hidden="true" />}
              onClick={() => requestBacktestStop(stopRef.current)}
            >
              Stop
            </Button>
          ) : null}
          {runPending ? (
            <Button
              size="xs"
              variant="danger"
              aria-label="Stop run"
              title="Stop run"
              icon={<StopCircle size={14} aria-hidden="true" />}
              onClick={onStopRun}
            >
              Stop
            </Button>
          ) : null}
          <Button
            size="xs"
            variant="secondary"
            label="Run"
            title="Run"
            icon={<RunToolbarIcon />}
            disabled={busy}
            onClick={onRun}
          >
            Run
          </Button>
          <Button
            size="xs"
            variant="secondary"
            label="Test"
            title="Test"
            icon={<TestToolbarIcon />}
            disabled={busy}
            onClick={onTest}
          >
            Test
          </Button>
          <CompileButton busy={busy} onCompile={compileActive} />
        </div>
      </div>
      {view === 'code' ? (
        <IdeMenuBar
          editorThemeId={themeId}
          editorFontSizePx={fontSizePx}
          onFormatDocument={() => void editorRef.current?.formatDocument()}
          onEditUndo={() => editorRef.current?.undo()}
          onEditRedo={() => editorRef.current?.redo()}
          onEditCut={() => void editorRef.current?.cut()}
          onEditCopy={() => void editorRef.current?.copy()}
          onEditPaste={() => void editorRef.current?.paste()}
          onEditFind={() => editorRef.current?.find()}
          onEditReplace={() => editorRef.current?.replace()}
          onEditorThemeChange={setThemeId}
          onEditorFontSizeChange={setFontSizePx}
          onSaveAs={openSaveAs}
          onDisclaimerClick={() => setDisclaimer('info')}
        />
      ) : null}
      <div className="relative min-h-0 flex-1">
        {/* Sized by its box alone, so that what a keystroke changes in the editor lays out nothing around it. */}
        <div className="absolute inset-0 [contain:size_layout_style]" hidden={view !== 'code'} aria-hidden={view !== 'code'}>
          <ActiveFileEditor
            key={activeTab.tabId}
            ref={editorRef}
            tabId={activeTab.tabId}
            onChange={onEditorChange}
            shouldFocusOnRestore={view === 'code'}
            editorThemeId={themeId}
            editorFontSizePx={fontSizePx}
            highlightLineNumbers1={highlightLines}
            debugBreakpointConfig={debug.editorBreakpointConfig}
          />
        </div>
        <div
          className="absolute inset-0 overflow-auto p-3 text-sm text-text-secondary"
          hidden={view !== 'testResults'}
          aria-hidden={view !== 'testResults'}
        >
          <TestResultsPane fileTitle={shownTab.title} entry={resultEntry} resultsPaneVisible={view === 'testResults'} />
        </div>
      </div>
      {newFileModal}
      {backtestModal}
      {disclaimerModal}
      {saveAsOpen ? (
        <Suspense fallback={null}>
          <OrvantelixSaveAsModal
            open={saveAsOpen}
            onClose={() => setSaveAsOpen(false)}
            suggestedName={saveAsSuggestedName(activeTab.title)}
            validateName={(name) => duplicateNameError(actions.getState().tabs, activeFolderId, name)}
            onSaveAs={(name) => actions.saveTabAsCopy(name, liveText(), activeFolderId)}
          />
        </Suspense>
      ) : null}
    </section>
  );
}

/** What the editor says above a file that is not written to its folder, or null for one that is. */
export function fileNotice(tab: IdeTab | undefined): { text: string; readOnly: boolean } | null {
  if (tab === undefined) return null;
  if (tab.readOnly === true)
    return {
      text: 'Read-only: this file is not UTF-8 text, could not be read, or shares its place on disk with another file. It is never written.',
      readOnly: true,
    };
  // Still editable: turning an editor read-only under the user's fingers would drop what is being typed.
  if (tab.unwritable !== undefined)
    return {
      text: `This file could not be saved to the workspace folder (${tab.unwritable}). Your text is kept in the IDE and saved again with your next edit or "Sync from disk".`,
      readOnly: false,
    };
  return null;
}

const sameNotice = (a: ReturnType<typeof fileNotice>, b: ReturnType<typeof fileNotice>) =>
  a === b || (a !== null && b !== null && a.text === b.text && a.readOnly === b.readOnly);

/** The editor of the active file, given the file's text as it is now: a keystroke redraws it alone. */
export function ActiveFileEditor(props: Omit<IdeCodeEditorProps, 'value'>) {
  const { tabId } = props;
  const value = useIdeWorkspaceSelector(
    useCallback((state: WorkspaceState) => state.tabs.find((tab) => tab.tabId === tabId)?.content ?? '', [tabId]),
  );
  const notice = useIdeWorkspaceSelector(
    useCallback((state: WorkspaceState) => fileNotice(state.tabs.find((tab) => tab.tabId === tabId)), [tabId]),
    sameNotice,
  );
  return (
    <div className="flex h-full min-h-0 flex-col">
      {notice === null ? null : (
        <div role="status" className="border-b border-border-subtle px-3 py-1 text-xs text-warning">
          {notice.text}
        </div>
      )}
      <div className="min-h-0 flex-1">
        <IdeCodeEditor {...props} value={value} readOnly={notice?.readOnly === true} />
      </div>
    </div>
  );
}

type CompileState = ReturnType<typeof compileButtonState>;
const sameCompileState = (a: CompileState, b: CompileState) =>
  a === b || (a !== null && b !== null && a.disabled === b.disabled && a.tooltip === b.tooltip);

/** Compile, for a Python file: enabled while its text holds the strategy's functions (it follows each edit). */
function CompileButton({ busy, onCompile }: { busy: boolean; onCompile(): Promise<void> }) {
  const compile = useIdeWorkspaceSelector(
    useCallback((state: WorkspaceState) => compileButtonState(activeTabOf(state), busy), [busy]),
    sameCompileState,
  );
  if (compile === null) return null;
  return (
    <Button
      size="xs"
      variant="secondary"
      label="Compile runnable bundle"
      aria-label="Compile runnable bundle"
      title={compile.tooltip}
      disabled={compile.disabled}
      onClick={() => void onCompile()}
    >
      Compile
    </Button>
  );
}

/** The strip of open files, wired to the workspace; a keystroke leaves it as it is. */
export function WorkbenchTabStrip({ onNewFile }: { onNewFile(): void }) {
  const actions = useIdeWorkspaceActions();
  const { openTabIds, tabs, activeTabId, workspaceRootPath } = useIdeWorkspaceNames();
  // A tab whose name did not change keeps its object, so that selecting a tab redraws only two of them.
  const headsRef = useRef(new Map<string, EditorTabHead>());
  const heads = useMemo(() => {
    const known = headsRef.current;
    const byId = new Map(tabs.map((tab) => [tab.tabId, tab]));
    const next = openTabIds.flatMap((id): EditorTabHead[] => {
      const tab = byId.get(id);
      if (tab === undefined) return [];
      const head = known.get(id);
      return [head !== undefined && head.title === tab.title ? head : { tabId: id, title: tab.title }];
    });
    headsRef.current = new Map(next.map((head) => [head.tabId, head]));
    return next;
  }, [openTabIds, tabs]);
  return (
    <EditorTabStrip
      tabs={heads}
      activeTabId={activeTabId}
      tabsScrollRef={actions.tabsScrollRef}
      tabStripSensors={actions.tabStripSensors}
      onTabStripDragEnd={actions.onTabStripDragEnd}
      onOpenNewFileModal={onNewFile}
      closeTab={actions.closeTab}
      handleSelect={actions.handleSelect}
      canAddFiles={workspaceRootPath.trim() !== ''}
    />
  );
}
