// What the strategy IDE offers the rest of the interface.
export { IdePage } from './IdePage';
export { FilesSidebar, OrvantelixFilesSidebarProvider, useOrvantelixFilesSidebar } from './FilesSidebar';
export type { FilesSidebarState } from './FilesSidebar';

// Module and file naming.
export { safeFileName, safeFolderSegment } from './naming/safeNames';
export {
  buildWorkspaceCompletionData,
  findWorkspaceModule,
  flatModuleFilename,
  folderChain,
  folderModuleSegments,
  modulePathOf,
  parentModulePath,
  resolveRelativeModule,
  workspaceModuleIndex,
} from './naming/modulePaths';
export type { WorkspaceCompletionData, WorkspaceModuleIndex } from './naming/modulePaths';
export {
  dottedWordAt,
  importListTargetAt,
  importNames,
  importNameSpans,
  importTargetAt,
  trimSpan,
} from './naming/importTargets';
export type { ImportDocument, ImportLine, ImportNameSpan, ImportTarget, TextSpan } from './naming/importTargets';
export { describeError, isDesktopShell } from './naming/shellChecks';
export type { IdeFolder, IdeTab } from './naming/types';

// The workspace model.
export {
  defaultIdeWorkspaceServices,
  OrvantelixIdeWorkspaceProvider,
  TAB_DRAG_DISTANCE_PX,
  useIdeTabs,
  useOrvantelixIdeWorkspace,
} from './workspace/OrvantelixIdeWorkspaceProvider';
export type { IdeWorkspace, IdeWorkspaceServices } from './workspace/OrvantelixIdeWorkspaceProvider';
export {
  defaultStrategyTemplate,
  fileNameTakenInFolder,
  folderNameTakenInParent,
  hasScratchWork,
  hasStrategyTemplate,
  isValidFolderName,
  newFolderId,
  newTabId,
  nextUntitledFileName,
  templateForNewFile,
  uniqueImportTitle,
} from './workspace/rules';
export {
  createWorkspaceStore,
  emptyWorkspaceState,
  NO_WORKSPACE_FOLDER_ALERT,
  noWorkspaceDisk,
} from './workspace/workspaceStore';
export type {
  AiLineHighlight,
  ImportedFile,
  PendingDefinitionNavigation,
  TabDragEnd,
  WorkspaceDisk,
  WorkspaceSnapshots,
  WorkspaceState,
  WorkspaceStore,
  WorkspaceStoreDeps,
} from './workspace/workspaceStore';

// The stored workspace and editor view states.
export {
  attachWorkspaceRootPath,
  getWorkspaceRootPath,
  loadIdeWorkspace,
  loadIdeWorkspaceFallback,
  normalizeIdeWorkspace,
  saveIdeWorkspace,
  setWorkspaceRootPath,
  shellWorkspaceFileDeps,
  WORKSPACE_FALLBACK_KEY,
  WORKSPACE_FILE_NAME,
  WORKSPACE_ROOT_PATH_KEY,
} from './workspace/workspaceFile';
export type {
  IdeWorkspaceRecord,
  NormalizedWorkspace,
  StoredWorkspaceState,
  WorkspaceFileDeps,
} from './workspace/workspaceFile';
export {
  EDITOR_UI_CONFIG_KEY,
  flushIdeEditorUiState,
  loadIdeEditorUiByTabId,
  queueIdeEditorUiState,
  removeIdeEditorUiStateForTab,
} from './workspace/editorUiState';
export type { IdeEditorUiState } from './workspace/editorUiState';

// Log and plot rows: the pieces every log view is built from.
export * from './logs';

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
export {
  clampRightSidebarWidth,
  defaultRightSidebarWidthPx,
  OrvantelixRightSidebarProvider,
  readRightSidebarWidth,
  rightSidebarWidthKey,
  useOrvantelixRightSidebar,
  type RightSidebarState,
} from './output/RightSidebarProvider';
