// What the strategy IDE offers the rest of the interface.
export { IdePage } from './IdePage';
export { FilesSidebar, OrvantelixFilesSidebarProvider, useOrvantelixFilesSidebar } from './FilesSidebar';
export type { FilesSidebarState } from './FilesSidebar';
export { FILES_SEARCH_DELAY_MS } from './FilesSidebar';
export { IdeLayout } from './layout/IdeLayout';
export type { IdePageParts } from './layout/IdeLayout';
export { clampOutputFraction, defaultOutputFraction, outputFractionKey, readOutputFraction } from './layout/outputFraction';
export { workbenchStateText } from './layout/IdeWorkbenchArea';

// The workbench: tabs, menus, toolbar and the bridges of the app menu.
export { IdeWorkbench } from './workbench/IdeWorkbench';
export { EditorTab, EditorTabStrip } from './workbench/EditorTabStrip';
export type { EditorTabProps, EditorTabStripProps } from './workbench/EditorTabStrip';
export { IdeMenuBar, runIdeMenuItem } from './workbench/IdeMenuBar';
export type { IdeMenuBarProps } from './workbench/IdeMenuBar';
export { ideEditMenu, ideFileMenu, ideFontSizeMenu, ideThemeMenu } from './workbench/ideMenus';
export type { IdeMenuItem } from './workbench/ideMenus';
export type { OrvantelixSaveAsModalProps } from './workbench/OrvantelixSaveAsModal';
export {
  DEFAULT_EDITOR_THEME_ID,
  EDITOR_FONT_SIZE_KEY,
  EDITOR_THEME_KEY,
  editorFontSizeOptions,
  editorThemeExtension,
  editorThemeOptions,
  readEditorFontSizePx,
  readEditorThemeId,
} from './workbench/editorPrefs';
export type { EditorThemeId } from './workbench/editorPrefs';
export {
  exportActiveFile,
  exportFileName,
  getActiveEditorHandle,
  importPythonFile,
  saveActiveFileAs,
  setActiveEditorHandle,
  setImportPythonHandler,
  setSaveAsHandler,
} from './workbench/bridges';
export type { ActiveEditorHandle } from './workbench/bridges';
export {
  compileButtonState,
  duplicateNameError,
  hasTestResultContent,
  isRunDisclaimerSkipped,
  RUN_DISCLAIMER_SKIP_KEY,
  saveAsSuggestedName,
} from './workbench/workbenchRules';
export type { PendingRunAction, TestResultEntry } from './workbench/workbenchRules';
export { bundleDialogFilters, bundleFileName, COMPILE_TEXTS, runCompileFlow } from './workbench/compileFlow';
export type { CompileFlowDeps } from './workbench/compileFlow';
export { DeleteFileModal, DeleteFolderModal, NewFileModal, NewFolderModal, RenameEntryModal } from './files/dialogs';
export type {
  DeleteFileModalProps,
  DeleteFolderModalProps,
  NewEntryModalProps,
  RenameEntryModalProps,
} from './files/dialogs';
export { FileRow, FolderActionsMenu, FolderNode } from './files/FileTree';
export type { FileRowProps, FolderActionsMenuProps, FolderNodeProps } from './files/FileTree';
export { IdeFilesPanelHeader, SYNC_FROM_DISK_TOOLTIP } from './files/IdeFilesPanelHeader';
export type { IdeFilesPanelHeaderProps } from './files/IdeFilesPanelHeader';
export { BootstrapGlyph } from './files/BootstrapGlyph';
export type { BootstrapGlyphName } from './files/BootstrapGlyph';
export { FileTypeIcon } from './files/FileTypeIcon';
export {
  collapsedFolderLabel,
  deleteFolderDescription,
  fileKindOf,
  folderMatchesSearch,
  folderSubtreeIds,
  sortedByName,
  workspaceFolderLabel,
} from './files/fileTree';
export type { FileKind } from './files/fileTree';
export { OrvantelixWorkspaceFolderModal, WORKSPACE_FOLDER_MODAL_TEXTS } from './workspace/OrvantelixWorkspaceFolderModal';
export type { OrvantelixWorkspaceFolderModalProps } from './workspace/OrvantelixWorkspaceFolderModal';
// The Python editor.
export { IdeCodeEditor, DEFAULT_EDITOR_FONT_SIZE_PX, resolveEditorTheme } from './editor/IdeCodeEditor';
export type { IdeCodeEditorHandle, IdeCodeEditorProps } from './editor/IdeCodeEditor';
export { IdeEditorServicesProvider, useIdeEditorServices } from './editor/editorServices';
export type { CompletionModules, IdeEditorOutput, IdeEditorServices, OutputLineVariant } from './editor/editorServices';
export { ideEditorExtensions, insertNewlineAfterParse } from './editor/ideEditorExtensions';
export type { IdeEditorExtensionOptions } from './editor/ideEditorExtensions';
export { createIdeSearchPanel, IdeSearchPanelUI, openFindPanel, openReplacePanel } from './editor/IdeSearchPanelUI';
export {
  computeSearchStatistics,
  SEARCH_STATISTICS_CAP,
  SEARCH_STATISTICS_REFRESH_MS,
  searchStatisticsText,
} from './editor/searchStatistics';
export type { SearchStatistics } from './editor/searchStatistics';
export { definitionTarget, importNavigationExtension, resolveImportTarget } from './editor/importNavigation';
export type { EditorImportTarget, ImportNavigationContext, NavigateToTab } from './editor/importNavigation';
export { aiLineHighlightExtension, breakpointGutterExtension } from './editor/lineDecorations';
export type { DebugBreakpointConfig } from './editor/lineDecorations';
export { captureEditorUiState } from './editor/viewState';
export type { IdeEditorUiStateRecord } from './editor/viewState';
export { FORMAT_STALE_TEXT, FORMAT_UNREACHABLE_TEXT, formatDocumentText, formatPythonCode } from './editor/formatDocument';
export type { FormatResult } from './editor/formatDocument';

// The output state and the bottom panel.
export {
  OrvantelixOutputPanelProvider,
  useOrvantelixOutputPanel,
  type DebugInspectorState,
  type IdeOutputPanel,
} from './output/OutputPanelProvider';
export { emptyOutputMessage, IdeBottomPanel } from './output/IdeBottomPanel';
export { ProgressBar, type ProgressBarProps } from './output/ProgressBar';
export { progressDisplay, progressPercent, progressText, type BacktestProgress } from './output/backtestProgress';
export { errorBadgeText, errorLineCount, maxOutputItems, newOutputItemId, outputTimeStamp } from './output/outputItems';

// The backtest request, its channel and the workbench's single backtest.
export {
  attachBrokerTokenToBacktest,
  backtestRequestSecrets,
  BROKER_TOKEN_REFUSAL,
  buildBacktestPayload,
  DEFAULT_WARMUP_BARS,
  isValidBacktestSymbol,
  normalizeSymbols,
  parseCalendarDate,
  readFormNumber,
  requestWarmupBars,
  usesBrokerOAuth,
  validateBacktestForm,
} from './backtest/backtestRequest';
export type {
  AssetType,
  BacktestAccount,
  BacktestForm,
  BacktestFormCheck,
  BacktestOhlcv,
  BacktestPayloadArgs,
  BacktestRequest,
  BacktestSubmission,
  FormErrors,
  GeneticGene,
  GeneticRunSettings,
  PriceFeed,
  WorkspaceModule,
} from './backtest/backtestRequest';
export {
  BACKTEST_OPERATION,
  classifyBacktestOutcome,
  NO_RESULTS_TEXT,
  runBacktestSocket,
  tracebackLastLine,
} from './backtest/backtestSocket';
export type {
  BacktestOutcome,
  BacktestPlot,
  BacktestRunResult,
  BacktestSocketDeps,
  BacktestSocketOptions,
} from './backtest/backtestSocket';
export {
  classifySubmission,
  requestBacktestStop,
  runBacktestSubmission,
  runSingleBacktest,
  sendBacktestRun,
  workspaceModulesOf,
} from './workbench/backtestFlow';
export type {
  BacktestFlowDeps,
  BacktestRunHandlers,
  SentBacktest,
  StopRequest,
  SubmissionContext,
} from './workbench/backtestFlow';

// Parameter searches over a strategy's inputs.
export * from './optimisation';

// Script runs on the engine's run channel, the run disclaimer, and what channel reports may carry.
export {
  defaultRunChannelDeps,
  plotOfFrame,
  runScriptSocket,
  scriptRunFrame,
  RUN_ABORTED,
  RUN_CLOSED_EARLY,
  RUN_CONNECT_FAILED,
  RUN_FAILED,
  RUN_SEND_FAILED,
  RUN_START_FAILED,
} from './runs/runScriptSocket';
export type { ChannelDeps, ChannelSocket, RunModule, ScriptRunOptions, ScriptRunResult } from './runs/runScriptSocket';
export { NO_OUTPUT_TEXT, RUN_STOPPED_TEXT, runScriptFlow, workspaceRunModules } from './runs/scriptRunFlow';
export type { RunOutput, ScriptRunFlowInput } from './runs/scriptRunFlow';
export type { RunDisclaimerModalProps } from './runs/RunDisclaimerModal';
export { holdRequestSecrets, lastTracebackLine, reportChannelFailure, requestSecretValues } from './runs/channelReports';
export type { IdeChannel } from './runs/channelReports';

export { createIdeCompletionSource, silenceAfterDot } from './completion/sources';
export { buildCompletionModuleMap, strategyApiModuleMap } from './completion/moduleMap';
export {
  fetchCompletionIndex,
  fetchIdePackages,
  installIdePackage,
  normalizeIdePackages,
  packageNameError,
  removeIdePackage,
} from './packages/idePackagesClient';
export type { CompletionIndexAnswer, IdePackage, IdePackageResult } from './packages/idePackagesClient';
export {
  IDE_PACKAGES_STORAGE_KEY,
  OrvantelixIdePackagesProvider,
  useOrvantelixIdePackages,
} from './packages/OrvantelixIdePackagesProvider';
export type { IdePackagesContextValue } from './packages/OrvantelixIdePackagesProvider';
export { IdePackagesMenu } from './packages/IdePackagesMenu';
export { AddIdePackageModal } from './packages/AddIdePackageModal';
export { RemoveIdePackageModal } from './packages/RemoveIdePackageModal';
