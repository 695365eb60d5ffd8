// What the forward runs, auto-trading and cloud runners offer the rest of the interface.
export { AutoTradingPage, CloudRunnersPage } from './pages';
export { ForwardRunLogsPanel } from './logs/ForwardRunLogsPanel';

// The forward runs' services for the markets feature's slot.
export { forwardRunMarketsServices } from './hub/marketsServices';

// Cloud runners: the directory, each runner's API and its events socket.
export {
  clearCloudBulk,
  fetchCloudBulkEditState,
  fetchCloudBulkLogs,
  fetchCloudBulkStatus,
  fetchCloudRunners,
  fetchRunnerDependencies,
  fetchRunnerDependencyLogs,
  installRunnerDependencies,
  readAllCloudBulkLogs,
  resumeCloudBulk,
  startCloudBulk,
  stopCloudBulk,
  waitForRunnerHealthy,
  type CloudRunner,
} from './cloud/cloudRunners';
export { addCloudBulkListener, connectCloudBulkEvents, disconnectCloudBulkEvents } from './cloud/cloudEvents';
// The hub's class, for a page that runs a hub of its own on a given socket (the hub benchmark).
export { ForwardRunHub, type HubSocket } from './hub/forwardRunHub';
