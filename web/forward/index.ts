// What the forward runs, auto-trading and cloud runners offer the rest of the interface.
export { AutoTradingPage, CloudRunnersPage } from './pages';
