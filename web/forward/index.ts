// What the forward runs, auto-trading and cloud runners offer the rest of the interface.
export { AutoTradingPage, CloudRunnersPage } from './pages';
export { ForwardRunLogsPanel, forwardRunLogsEmptyMessage } from './logs/ForwardRunLogsPanel';
// Saving log lines as a CSV file.
export {
  csvCell,
  downloadBulkRunLogsCsv,
  downloadRunLogsCsv,
  runLogCsvColumns,
  runLogCsvFileName,
  runLogsToCsv,
} from './logs/runLogCsv';

// The forward-run hub, its operations and the run-event log.
export {
  addRunListener,
  bumpBulkGeneration,
  connectForwardHub,
  dropQueuedBulkStarts,
  enqueueForwardStart,
  forwardRunHub,
  onHubReconnect,
  refreshRunBrokerToken,
  removeRunListener,
  scheduleBrokerTokenRefresh,
  sendOauthRefresh,
  startBulkForward,
  startChartWatch,
  stopBulkForward,
  stopChartWatch,
  stopForwardRun,
  waitForBulkStarted,
  waitForRunStarted,
  waitForRunStopped,
} from './hub/hubInstance';
export { chartWatchRunId, forwardHubOperation, type HubAction, type HubFrame } from './hub/forwardRunHub';
export { bulkRunWsId, type ForwardStartPayload } from './hub/forwardRunOperations';
export {
  bulkClearRevision,
  formatDateTimeShort,
  formatIntervalMs,
  hasBulkJob,
  holdBulkStatus,
  type BulkForwardStatus,
} from './hub/bulkStatus';
export {
  clearBulkForwardState,
  fetchBulkForwardEditState,
  fetchBulkForwardStatus,
  primarySymbolFor,
  normalizeSymbolEntry,
} from './hub/runPayloads';
export { forwardRunMarketsServices } from './hub/marketsServices';

// Cloud runners: the directory, each runner's API and its events socket.
export {
  clearCloudBulk,
  cloudBulkRunId,
  cloudPageRoute,
  cloudRunnerFetch,
  cloudRunnerSubprotocols,
  cloudRunnerUrl,
  cloudRunnerWarmupMs,
  cloudRunnerWsUrl,
  fetchCloudBulkEditState,
  fetchCloudBulkLogs,
  fetchCloudBulkStatus,
  fetchCloudRunners,
  fetchRunnerDependencies,
  fetchRunnerDependencyLogs,
  installRunnerDependencies,
  isCloudRunnerReady,
  isWarmingUp,
  loadCachedCloudRunners,
  normalizeCloudRunner,
  normalizeCloudRunnerList,
  parseCloudRunnerDirectory,
  readAllCloudBulkLogs,
  resumeCloudBulk,
  saveCachedCloudRunners,
  startCloudBulk,
  stopCloudBulk,
  waitForRunnerHealthy,
  warmupRemainingMs,
  type CloudRunner,
  type CloudRunnerDirectory,
} from './cloud/cloudRunners';
export { isCloudRoute, useCloudPageActive } from './cloud/cloudPageActive';
export {
  addCloudBulkListener,
  appendLiveLogRow,
  capLogRows,
  cloudFrameToLogRow,
  cloudLogRowId,
  cloudLogRowTime,
  connectCloudBulkEvents,
  disconnectCloudBulkEvents,
  maxLogRowSeq,
  mergeLiveLogRows,
  mergeLogRowsBySeq,
  type CloudLogRow,
} from './cloud/cloudEvents';
export {
  dependencyEventToLogRow,
  dependencyEventsToLogRows,
  useRunnerDependencies,
  type InstalledPackage,
  type RunnerDependencies,
} from './cloud/runnerDependencies';
export { RunnerDependenciesModal, type RunnerDependenciesModalProps } from './cloud/RunnerDependenciesModal';
// The hub's class, for a page that runs a hub of its own on a given socket (the hub benchmark).
export { ForwardRunHub, type HubSocket } from './hub/forwardRunHub';
