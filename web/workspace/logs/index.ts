export * from './logRows';
export * from './logFormat';
export * from './logSizing';
export * from './pagedLogs';
export { LogRow, collapsedSummaryChars, type LogRowProps } from './LogRow';
export { useLogRowOverflow, type LogRowOverflowOptions } from './useLogRowOverflow';
export { PlotView } from './PlotView';
export { PlotlyFigure, plotlyLayout } from './PlotlyFigure';
