// What the strategy IDE offers the rest of the interface.
export { IdePage } from './IdePage';
export type { IdePageParts } from './layout/IdeLayout';
export { FILES_SEARCH_DELAY_MS, FilesSidebar, OrvantelixFilesSidebarProvider } from './FilesSidebar';

// The workbench and the bridges of the app menu.
export { IdeWorkbench } from './workbench/IdeWorkbench';
export { exportActiveFile, importPythonFile, saveActiveFileAs } from './workbench/bridges';

// The Python editor.
export { IdeCodeEditor } from './editor/IdeCodeEditor';
export type { IdeCodeEditorHandle } from './editor/IdeCodeEditor';
export { IdeEditorServicesProvider } from './editor/editorServices';
export type { IdeEditorServices, OutputLineVariant } from './editor/editorServices';
export { ideEditorExtensions } from './editor/ideEditorExtensions';
export { computeSearchStatistics, searchStatisticsText } from './editor/searchStatistics';

// The output state and the bottom panel.
export { OrvantelixOutputPanelProvider, useOrvantelixOutputPanel, type IdeOutputPanel } from './output/OutputPanelProvider';
export { IdeBottomPanel } from './output/IdeBottomPanel';

// Script runs on the engine's run channel.
export { defaultRunChannelDeps, runScriptSocket } from './runs/runScriptSocket';
export { runScriptFlow } from './runs/scriptRunFlow';

// What a backtest request carries.
export { buildBacktestPayload } from './backtest/backtestRequest';
