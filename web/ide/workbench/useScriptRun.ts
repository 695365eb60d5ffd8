// Run: the active file's script with the workspace's modules, shown in the output panel. Leaving the IDE
// aborts a run in flight.
import { useCallback, useEffect, useState, type RefObject } from 'react';
import type { useOrvantelixOutputPanel } from '../output/OutputPanelProvider';
import { runScriptFlow, workspaceRunModules } from '../runs/scriptRunFlow';
import type { useIdeWorkspaceActions } from '../../workspace';
import { createScriptRunSlot } from './scriptRunSlot';

export function useScriptRun(
  actions: ReturnType<typeof useIdeWorkspaceActions>,
  liveText: () => string,
  outputRef: RefObject<ReturnType<typeof useOrvantelixOutputPanel>>,
) {
  const [slot] = useState(createScriptRunSlot);
  const [runPending, setRunPending] = useState(false);

  useEffect(() => () => slot.stop(), [slot]);

  const startScriptRun = useCallback(async () => {
    const current = actions.getState();
    const code = liveText();
    setRunPending(true);
    try {
      await slot.run((signal) =>
        runScriptFlow({
          code,
          modules: workspaceRunModules(current.tabs, current.folders, current.activeTabId, code),
          output: outputRef.current,
          signal,
        }),
      );
    } finally {
      setRunPending(false);
    }
  }, [actions, liveText, outputRef, slot]);

  return { runPending, startScriptRun, stopScriptRun: slot.stop };
}
