// What the markets feature takes from the forward-run side, handed to its slot by the composition root.
// Each service reaches the page's hub when called, so the hand-over works whatever order the modules load in.
import type { HubFrameListener } from './forwardRunHub';
import { forwardRunHub, forwardRunOperations } from './hubInstance';
import { ForwardRunLogsPanel } from '../logs/ForwardRunLogsPanel';
import { RunEventLogStore } from './runEventLog';
import { reloadChartTabs } from '../autotrading/AutoTradingPage';
import type { ChartTab } from '../../frame';

export const forwardRunMarketsServices = {
  connectForwardHub: (): Promise<void> => forwardRunHub.connectForwardHub(),
  startChartWatch: (request: unknown): void => forwardRunOperations.startChartWatch(request),
  stopChartWatch: (): void => forwardRunOperations.stopChartWatch(),
  addRunListener: (runId: string, listener: HubFrameListener): void => forwardRunHub.addRunListener(runId, listener),
  removeRunListener: (runId: string, listener: HubFrameListener): void => forwardRunHub.removeRunListener(runId, listener),
  onHubReconnect: (hook: unknown): (() => void) => forwardRunHub.onHubReconnect(hook),
  RunEventLogStore,
  ForwardRunLogsPanel,
  reloadChartTabs: (
    setChartTabs: (tabs: ChartTab[]) => void,
    setActiveChartTabId: (id: string | null) => void,
    isCancelled: () => boolean,
  ): Promise<void> => reloadChartTabs({ setChartTabs, setActiveChartTabId }, isCancelled),
};
