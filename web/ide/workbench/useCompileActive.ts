// Compile: the active file and the workspace modules it imports into a runnable bundle, with the installed
// IDE packages in its record.
import { useCallback, useRef, useState } from 'react';
import { documentsDir, joinPath, saveDialog, writeTextFile } from '../../frame';
import { isDesktopShell } from '../../workspace';
import type { IdeTab } from '../../workspace';
import type { IdePackage } from '../packages/idePackagesClient';
import { useOptionalIdePackages } from '../packages/OrvantelixIdePackagesProvider';
import type { WorkspaceState } from '../../workspace';
import { showIdeMessage } from './bridges';
import { runCompileFlow } from './compileFlow';

export function useCompileActive(latest: () => WorkspaceState & { activeTab: IdeTab | undefined }, liveText: () => string) {
  const [compilePending, setCompilePending] = useState(false);
  // Outside the IDE page there are no packages.
  const packagesRef = useRef<readonly IdePackage[]>([]);
  packagesRef.current = useOptionalIdePackages()?.packages ?? [];

  const compileActive = useCallback(async () => {
    const current = latest();
    setCompilePending(true);
    try {
      await runCompileFlow({
        ready: current.workspaceReady,
        activeTab: current.activeTab,
        tabs: current.tabs,
        folders: current.folders,
        packages: packagesRef.current,
        workspaceRootPath: current.workspaceRootPath,
        liveText,
        isDesktopShell,
        documentsDir,
        joinPath,
        saveDialog,
        writeTextFile,
        message: showIdeMessage,
      });
    } finally {
      setCompilePending(false);
    }
  }, [latest, liveText]);

  return { compilePending, compileActive };
}
