import type { ChartTab } from '../../markets';
// After the engine was lost (the hub's socket closed without a clean close) and a connection opens again,
// the runs the engine held are gone: the algos shown running are marked stopped and the restore is armed, so
// the next `chart_started` of the active chart starts them again.

export interface LostEngineDeps {
  onHubReconnect(hook: () => void): () => void;
  wasClosedUncleanly(): boolean;
  chartTabs(): ChartTab[];
  setAlgoRunActive(tabId: string, algoId: string, active: boolean): void;
  armForwardRestore(): void;
}

/** Registers the hook; gives back its removal. */
export function rearmRestoreAfterLostEngine(deps: LostEngineDeps): () => void {
  return deps.onHubReconnect(() => {
    if (!deps.wasClosedUncleanly()) return;
    for (const tab of deps.chartTabs())
      for (const algo of tab.orvantelixAlgos ?? [])
        if (algo.forwardRunActive === true) deps.setAlgoRunActive(tab.tabId, algo.id, false);
    deps.armForwardRestore();
  });
}
