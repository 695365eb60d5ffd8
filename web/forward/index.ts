// What the forward runs, auto-trading and cloud runners offer the rest of the interface.
export { AutoTradingPage, CloudRunnersPage } from './pages';
// The log list every log view draws through.
export { defaultRunLogEmptyMessage, RunLogPanel, RunLogVirtualRow } from './RunLogPanel';
export type { LogCapDisclaimerVariant, RunLogPanelProps } from './RunLogPanel';
