// The two routed pages of forward runs.
export { AutoTradingPage } from './autotrading/AutoTradingPage';
export { CloudRunnersPage } from './cloud/CloudRunnersPage';
