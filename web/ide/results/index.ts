// The Test results view of the IDE: the pane, the result view and its charts.
export { TestResultsPane, OptimizationResultsView, RunLabelStrip } from './TestResultsPane';
export { BacktestResultView } from './BacktestResultView';
export { BacktestResultChart, ExportHtmlButton } from './BacktestResultChart';
export type { BacktestResultChartHandle } from './BacktestResultChart';
export { LineBarChart } from './LineBarChart';
export { hasTestResultContent } from './paneRules';
export { RunToolbarIcon, TestToolbarIcon } from './toolbarIcons';
