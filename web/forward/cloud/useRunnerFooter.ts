// A runner card's footer: the Packages and Install log panels, and the install the card's dependencies dialog
// started. Warm-up closes the open panel; an install opens the log.
import { useCallback, useEffect, useState } from 'react';
import type { CloudRunner } from './cloudRunners';
import { useRunnerDependencies, type RunnerDependencies } from './runnerDependencies';

export type RunnerPanel = 'packages' | 'log';

export interface RunnerFooter {
  panel: RunnerPanel | null;
  deps: RunnerDependencies;
  installing: boolean;
  togglePanel(which: RunnerPanel): void;
  installStarted(): void;
  installFinished(): void;
}

export function useRunnerFooter(creds: CloudRunner, warming: boolean): RunnerFooter {
  const [panel, setPanel] = useState<RunnerPanel | null>(null);
  const [started, setStarted] = useState(false);
  const deps = useRunnerDependencies({
    creds,
    enabled: !warming,
    pollLogs: panel === 'log',
    pollPackages: panel === 'packages' || started,
  });
  const installing = deps.installing || started;
  const { setInstalling, refreshPackages, reloadAllLogs } = deps;

  useEffect(() => {
    if (warming) setPanel(null);
  }, [warming]);

  useEffect(() => {
    if (installing) setPanel('log');
  }, [installing]);

  const togglePanel = useCallback(
    (which: RunnerPanel) => {
      setPanel((open) => (open === which ? null : which));
      if (which === 'log' && panel !== 'log') void reloadAllLogs();
    },
    [panel, reloadAllLogs],
  );

  const installStarted = useCallback(() => {
    setStarted(true);
    setInstalling(true);
    setPanel('log');
  }, [setInstalling]);

  const installFinished = useCallback(() => {
    setStarted(false);
    setInstalling(false);
    void refreshPackages();
    void reloadAllLogs();
  }, [setInstalling, refreshPackages, reloadAllLogs]);

  return { panel, deps, installing, togglePanel, installStarted, installFinished };
}
