// What the workspace layer offers the features: the workspace model and its disk folder, runnable bundles,
// script parameters, presets, run payloads, log rows and the run log panel.

// Runnable bundles: compiling a strategy with the modules it imports, and reading a bundle back.
export {
  RUNNABLE_BUNDLE_SUFFIX,
  bundleEntryFile,
  compileRunnableBundle,
  parseRunnableBundle,
  runnableBundleRefusal,
} from './bundles/runnableBundle';
export type { RunnableBundle } from './bundles/runnableBundle';

// Log rows, paged logs, the run-event journal and the run log panel every log view is built from.
export { LogLimitsNotice } from './logs/LogLimits';
export { RunLogPanel } from './logs/RunLogPanel';
export { emptyOutputRows, nextOutputRows, outputItemsToLogRows } from './logs/logRows';
export type { LogPlot, LogRowData, OutputItem, OutputRowsState } from './logs/logRows';
export { readAllPagedLogs } from './logs/pagedLogs';
export type { PagedLogsResult } from './logs/pagedLogs';
export { RunEventLogStore, appendRunEvent, foldedSummary, logHubFrame } from './logs/runEventLog';
export type { RunEvent, RunEventContext, RunEventLevel } from './logs/runEventLog';

// The workspace model: its provider, store, rules, stored file and disk folder.
export {
  OrvantelixIdeWorkspaceProvider,
  useIdeWorkspaceActions,
  useIdeWorkspaceNames,
  useIdeWorkspaceSelector,
  useLiveIdeWorkspace,
  useOrvantelixIdeWorkspace,
} from './model/OrvantelixIdeWorkspaceProvider';
export type { IdeWorkspace, IdeWorkspaceActions, IdeWorkspaceServices } from './model/OrvantelixIdeWorkspaceProvider';
export { shellWorkspaceFs } from './model/diskAccess';
export type { WorkspaceFs } from './model/diskAccess';
export { workspaceTabPath } from './model/diskPaths';
export { listWorkspaceBundles } from './model/diskRead';
export type { WorkspaceBundleEntry } from './model/diskRead';
export { flushIdeEditorUiState, loadIdeEditorUiByTabId, queueIdeEditorUiState } from './model/editorUiState';
export {
  FILE_NAME_LEADING_DOT,
  FILE_NAME_SLASHES,
  FILE_NAME_TOO_LONG,
  defaultStrategyTemplate,
  fileNameRefusal,
  fileNameTakenInFolder,
  folderNameTakenInParent,
  hasScratchWork,
  hasStrategyTemplate,
  uniqueImportTitle,
} from './model/rules';
export {
  WORKSPACE_FALLBACK_KEY,
  WORKSPACE_ROOT_PATH_KEY,
  getWorkspaceRootPath,
  resetWorkspaceFileState,
  shellWorkspaceFileDeps,
} from './model/workspaceFile';
export { LinkedPathError, createWorkspaceMirror } from './model/workspaceMirror';
export type { WorkspaceMirror } from './model/workspaceMirror';
export {
  NO_WORKSPACE_FOLDER_ALERT,
  createWorkspaceStore,
  emptyWorkspaceState,
  noWorkspaceDisk,
} from './model/workspaceStore';
export type {
  AiLineHighlight,
  ImportedFile,
  TabDragEnd,
  WorkspaceSnapshots,
  WorkspaceState,
  WorkspaceStore,
} from './model/workspaceStore';

// Module and file naming, the desktop-shell check and the error text every feature shows.
export { dottedWordAt, importTargetAt } from './naming/importTargets';
export type { ImportTarget } from './naming/importTargets';
export {
  buildWorkspaceCompletionData,
  findWorkspaceModule,
  flatModuleFilename,
  modulePathOf,
  resolveRelativeModule,
  workspaceModuleIndex,
} from './naming/modulePaths';
export type { WorkspaceCompletionData } from './naming/modulePaths';
export { safeFileName, withDefaultExtension } from './naming/safeNames';
export { describeError, isDesktopShell } from './naming/shellChecks';
export type { IdeFolder, IdeTab } from './naming/types';

// Script parameters and the run-payload helpers every run dialog shares.
export {
  b2TimeframeCodes,
  b2TimeframeOptions,
  boolParamOptions,
  boolParamSelection,
  buildFactorsPayload,
  buildFundamentalsPayload,
  fundamentalsPathRefusal,
  fundamentalsSymbolFromPath,
  normalizeB2Timeframe,
  normalizeFundamentalsPath,
  paramValueReading,
  parseFundamentalsPathList,
  scriptParamNames,
  scriptParamTypes,
  validateParamValue,
} from './params/scriptParams';
export type {
  ChoiceOption,
  FactorsPayload,
  FundamentalsPayload,
  ScriptInput,
  ScriptParamSetting,
} from './params/scriptParams';

// Run-configuration presets: the Load/Save row, the settings builders and the appliers.
export { RunConfigFileActions } from './presets/RunConfigFileActions';
export {
  applyBacktestPreset,
  applyBulkForwardPreset,
  applyChartForwardPreset,
  backtestPresetSettings,
  bulkForwardPresetSettings,
  chartForwardPresetSettings,
  mergeParamValues,
  serializeRunConfigPreset,
} from './presets/runConfigPreset';

// The IDE's right sidebar state, which the Tools & Resources panel reads.
export {
  OrvantelixRightSidebarProvider,
  clampRightSidebarWidth,
  safeStorage,
  useOrvantelixRightSidebar,
} from './sidebar/RightSidebarProvider';
