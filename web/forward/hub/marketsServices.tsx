// What the markets feature takes from the forward-run side, handed to its slot by the composition root.
// Each service reaches the page's hub when called, so the hand-over works whatever order the modules load in.
import { useEffect } from 'react';
import type { HubFrameListener } from './forwardRunHub';
import { forwardRunHub, forwardRunOperations } from './hubInstance';
import { ForwardRunLogsPanel } from '../logs/ForwardRunLogsPanel';
import { RunEventLogStore } from '../../workspace';
import { useEngineLostAt } from './engineLink';
import { forwardRunEnv } from './forwardRunEnv';
import {
  armForwardRestore,
  cancelPendingRestore,
  frameMatchesSymbol,
  onChartStreamReady,
  retryRestoreAfterAccounts,
  symbolsMatch,
} from './forwardRestore';
import { AttachedAlgosList } from '../chart/AttachedAlgosList';
import { ChartForwardRunPart } from '../chart/ChartForwardRunPart';
import { ForwardTestAlgoModal } from '../chart/ForwardTestAlgoModal';
import { rearmRestoreAfterLostEngine } from '../chart/lostEngine';
import { reloadChartTabs } from '../autotrading/AutoTradingPage';
import type { ChartTab } from '../../markets';

let lostEngineHookInstalled = false;

/** Once per page, when a chart first mounts (not at load: the hub's module may still be loading then). */
export function installLostEngineRestore(): void {
  if (lostEngineHookInstalled) return;
  lostEngineHookInstalled = true;
  rearmRestoreAfterLostEngine({
    onHubReconnect: (hook) => forwardRunHub.onHubReconnect(hook),
    wasClosedUncleanly: () => forwardRunHub.wasClosedUncleanly(),
    chartTabs: forwardRunEnv.chartTabs,
    setAlgoRunActive: forwardRunEnv.setAlgoRunActive,
    armForwardRestore,
  });
}

function ChartForwardRunPartWithRestore(props: Parameters<typeof ChartForwardRunPart>[0]) {
  useEffect(installLostEngineRestore, []);
  return <ChartForwardRunPart {...props} />;
}

export const forwardRunMarketsServices = {
  connectForwardHub: (): Promise<void> => forwardRunHub.connectForwardHub(),
  startChartWatch: (request: unknown): void => forwardRunOperations.startChartWatch(request),
  stopChartWatch: (): void => forwardRunOperations.stopChartWatch(),
  addRunListener: (runId: string, listener: HubFrameListener): void => forwardRunHub.addRunListener(runId, listener),
  removeRunListener: (runId: string, listener: HubFrameListener): void => forwardRunHub.removeRunListener(runId, listener),
  onHubReconnect: (hook: unknown): (() => void) => forwardRunHub.onHubReconnect(hook),
  symbolsMatch,
  frameMatchesSymbol,
  useEngineLostAt: (): number | null => useEngineLostAt(),
  armForwardRestore,
  onChartStreamReady,
  cancelPendingRestore,
  retryRestoreAfterAccounts,
  get RunEventLogStore() {
    return RunEventLogStore;
  },
  ForwardRunLogsPanel,
  AttachedAlgosList,
  ForwardTestAlgoModal,
  ChartForwardRunPart: ChartForwardRunPartWithRestore,
  reloadChartTabs: (
    setChartTabs: (tabs: ChartTab[]) => void,
    setActiveChartTabId: (id: string | null) => void,
    isCancelled: () => boolean,
  ): Promise<void> => reloadChartTabs({ setChartTabs, setActiveChartTabId }, isCancelled),
};
