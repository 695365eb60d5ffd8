// The strip of open files above the editor: sortable by each tab's grip, scrolled sideways by the wheel. Only the
// tabs in view are in the page (with the active and the dragged one): with hundreds open, every frame of a
// keystroke would otherwise style and lay out all of them.

import type { DragStartEvent, SensorDescriptor, SensorOptions } from '@dnd-kit/core';
import { memo, useCallback, useMemo, useState, type RefObject } from 'react';
import { Add, Button, SortableTab, SortableTabList, TabStripStyles, wheelToHorizontalScroll } from '../../frame';
import type { IdeTab } from '../../workspace';
import type { TabDragEnd } from '../../workspace';
import { stripPieces, useTabsInView } from './tabWindow';

/** A tab's width and the strip's gap between tabs (the scroller's `gap-1`): a spacer's width follows them. */
const TAB_WIDTH = '10rem';
const TAB_GAP = '0.25rem';
const TAB_SELECTOR = '[data-ide-tab-slot]';

/** Stands in for `count` tabs out of view, gaps between them included. */
function TabSpacer({ count }: { count: number }) {
  return (
    <div
      aria-hidden="true"
      data-testid="editor-tab-spacer"
      style={{ flexShrink: 0, alignSelf: 'stretch', width: `calc(${count} * (${TAB_WIDTH} + ${TAB_GAP}) - ${TAB_GAP})` }}
    />
  );
}

/** What the strip shows of a file. */
export type EditorTabHead = Pick<IdeTab, 'tabId' | 'title'>;

export interface EditorTabProps {
  tab: EditorTabHead;
  isActive: boolean;
  onSelect(tabId: string): void;
  onClose(tabId: string): void;
}

/** Redrawn only when its own tab, its state or its callbacks change (an edit replaces one tab object). */
export const EditorTab = memo(function EditorTab({ tab, isActive, onSelect, onClose }: EditorTabProps) {
  return (
    <SortableTab
      id={tab.tabId}
      isActive={isActive}
      slotProps={{ 'data-ide-tab-slot': '' }}
      width={TAB_WIDTH}
      buttonProps={{
        size: 'xs',
        className: 'w-full',
        title: tab.title,
        'data-ide-tab-id': tab.tabId,
        'aria-current': isActive ? 'page' : undefined,
        // The editor keeps the focus when a tab is pressed.
        onMouseDown: (event) => {
          if (event.button === 0) event.preventDefault();
        },
      }}
      gripTestId="editor-tab-grip"
      closeLabel={`Close ${tab.title}`}
      onSelect={() => onSelect(tab.tabId)}
      onClose={() => onClose(tab.tabId)}
    >
      <span className="block min-w-0 flex-1 overflow-hidden text-ellipsis whitespace-nowrap text-left">{tab.title}</span>
    </SortableTab>
  );
});

export interface EditorTabStripProps {
  tabs: readonly EditorTabHead[];
  activeTabId: string | null;
  tabsScrollRef: RefObject<HTMLDivElement | null>;
  tabStripSensors: SensorDescriptor<SensorOptions>[];
  onTabStripDragEnd(event: TabDragEnd): void;
  onOpenNewFileModal(): void;
  closeTab(tabId: string): void;
  handleSelect(tabId: string): void;
  canAddFiles?: boolean;
}

/** Redrawn only when one of its properties changes: a keystroke in the editor changes none of them. */
export const EditorTabStrip = memo(function EditorTabStrip({
  tabs,
  activeTabId,
  tabsScrollRef,
  tabStripSensors,
  onTabStripDragEnd,
  onOpenNewFileModal,
  closeTab,
  handleSelect,
  canAddFiles = true,
}: EditorTabStripProps) {
  // The sortable context redraws every tab when its list changes identity.
  const ids = useMemo(() => tabs.map((tab) => tab.tabId), [tabs]);
  const inView = useTabsInView(tabsScrollRef, tabs.length, TAB_SELECTOR);
  // The tab being dragged stays in the page while the strip scrolls under it.
  const [draggedId, setDraggedId] = useState<string | null>(null);
  const onDragStart = useCallback((event: DragStartEvent) => setDraggedId(String(event.active.id)), []);
  const onDragEnd = useCallback(
    (event: TabDragEnd) => {
      setDraggedId(null);
      onTabStripDragEnd(event);
    },
    [onTabStripDragEnd],
  );
  const onDragCancel = useCallback(() => setDraggedId(null), []);
  const pieces = useMemo(
    () => stripPieces(tabs.length, inView, [ids.indexOf(activeTabId ?? ''), ids.indexOf(draggedId ?? '')]),
    [tabs.length, inView, ids, activeTabId, draggedId],
  );
  return (
    <div className="flex min-w-0 shrink-0 items-center border-b border-[var(--color-border-subtle)] px-2 py-1 [contain:layout_style_paint]">
      <div
        ref={tabsScrollRef}
        role="tablist"
        aria-label="Open files"
        className={`${TabStripStyles.scroller} min-w-0 flex-1`}
        onWheel={wheelToHorizontalScroll}
      >
        <SortableTabList
          ids={ids}
          sensors={tabStripSensors}
          onDragStart={onDragStart}
          onDragEnd={onDragEnd}
          onDragCancel={onDragCancel}
        >
          {pieces.map((piece) => {
            if (piece.kind === 'gap') return <TabSpacer key={`gap-${piece.from}`} count={piece.count} />;
            const tab = tabs[piece.index] as EditorTabHead;
            return (
              <EditorTab
                key={tab.tabId}
                tab={tab}
                isActive={tab.tabId === activeTabId}
                onSelect={handleSelect}
                onClose={closeTab}
              />
            );
          })}
        </SortableTabList>
        <div className="sticky right-0 shrink-0 bg-[var(--color-bg-primary)] pl-1">
          <Button
            size="xs"
            variant="tertiary"
            iconOnly
            icon={<Add size={14} color="currentColor" />}
            label="Add editor tab"
            title={canAddFiles ? 'New file' : 'Pick a workspace folder in the Files sidebar first'}
            disabled={!canAddFiles}
            onClick={onOpenNewFileModal}
          />
        </div>
      </div>
    </div>
  );
});
