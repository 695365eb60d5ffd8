// What the menus reach of the workbench while it is mounted: the active editor's title and text, Import
// Python and Save As (the dialog opens only with a file in the editor).
import { useCallback, useEffect, useRef, useState } from 'react';
import { openDialog, readTextFile } from '../../frame';
import type { IdeTab } from '../../workspace';
import type { useIdeWorkspaceActions } from '../../workspace';
import type { WorkspaceState } from '../../workspace';
import { setActiveEditorHandle, setImportPythonHandler, setSaveAsHandler, showIdeMessage } from './bridges';
import { runImportFlow } from './workbenchRules';

export interface WorkbenchBridgesInput {
  actions: ReturnType<typeof useIdeWorkspaceActions>;
  latest(): WorkspaceState & { activeTab: IdeTab | undefined };
  liveText(): string;
  /** A file is open in the editor. */
  available: boolean;
}

export function useWorkbenchBridges({ actions, latest, liveText, available }: WorkbenchBridgesInput) {
  const [saveAsOpen, setSaveAsOpen] = useState(false);
  const availableRef = useRef(available);
  availableRef.current = available;

  const openSaveAs = useCallback(() => {
    if (availableRef.current) setSaveAsOpen(true);
    else void showIdeMessage('Open a file in the editor to use Save As.');
  }, []);

  useEffect(() => {
    setActiveEditorHandle({
      isAvailable: () => availableRef.current,
      getTitle: () => latest().activeTab?.title || 'untitled',
      getContent: liveText,
    });
    setImportPythonHandler(() => {
      const current = actions.getState();
      return runImportFlow({
        ready: current.workspaceReady,
        rootPath: current.workspaceRootPath,
        tabs: current.tabs,
        pickFiles: () =>
          openDialog({
            multiple: true,
            filters: [
              { name: 'Python', extensions: ['py'] },
              { name: 'JSON', extensions: ['json'] },
              { name: 'All files', extensions: ['*'] },
            ],
          }),
        readText: (path) => readTextFile(path),
        importPyFilesAsTabs: actions.importPyFilesAsTabs,
        message: showIdeMessage,
      });
    });
    setSaveAsHandler(openSaveAs);
    return () => {
      setActiveEditorHandle(null);
      setImportPythonHandler(null);
      setSaveAsHandler(null);
    };
  }, [actions, latest, liveText, openSaveAs]);

  const closeSaveAs = useCallback(() => setSaveAsOpen(false), []);
  return { saveAsOpen, openSaveAs, closeSaveAs };
}
