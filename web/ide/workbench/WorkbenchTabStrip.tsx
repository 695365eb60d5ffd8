// The workbench's strip of open files.
import { useMemo, useRef } from 'react';
import { useIdeWorkspaceActions, useIdeWorkspaceNames } from '../../workspace';
import { EditorTabStrip, type EditorTabHead } from './EditorTabStrip';

/** The strip of open files, wired to the workspace; a keystroke leaves it as it is. */
export function WorkbenchTabStrip({ onNewFile }: { onNewFile(): void }) {
  const actions = useIdeWorkspaceActions();
  const { openTabIds, tabs, activeTabId, workspaceRootPath } = useIdeWorkspaceNames();
  // A tab whose name did not change keeps its object, so that selecting a tab redraws only two of them.
  const headsRef = useRef(new Map<string, EditorTabHead>());
  const heads = useMemo(() => {
    const known = headsRef.current;
    const byId = new Map(tabs.map((tab) => [tab.tabId, tab]));
    const next = openTabIds.flatMap((id): EditorTabHead[] => {
      const tab = byId.get(id);
      if (tab === undefined) return [];
      const head = known.get(id);
      return [head !== undefined && head.title === tab.title ? head : { tabId: id, title: tab.title }];
    });
    headsRef.current = new Map(next.map((head) => [head.tabId, head]));
    return next;
  }, [openTabIds, tabs]);
  return (
    <EditorTabStrip
      tabs={heads}
      activeTabId={activeTabId}
      tabsScrollRef={actions.tabsScrollRef}
      tabStripSensors={actions.tabStripSensors}
      onTabStripDragEnd={actions.onTabStripDragEnd}
      onOpenNewFileModal={onNewFile}
      closeTab={actions.closeTab}
      handleSelect={actions.handleSelect}
      canAddFiles={workspaceRootPath.trim() !== ''}
    />
  );
}
