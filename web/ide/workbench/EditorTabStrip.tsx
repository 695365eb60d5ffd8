// The strip of open files above the editor: sortable by each tab's grip, scrolled sideways by the wheel. Only the
// tabs in view are in the page (with the active and the dragged one): with hundreds open, every frame of a
// keystroke would otherwise style and lay out all of them.

import { closestCenter, DndContext, type DragStartEvent, type SensorDescriptor, type SensorOptions } from '@dnd-kit/core';
import { horizontalListSortingStrategy, SortableContext, useSortable } from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import { memo, useCallback, useMemo, useState, type RefObject } from 'react';
import { Add, Button, CloseIcon } from '../../frame';
import { GripIcon, TabStripStyles, wheelToHorizontalScroll } from '../../markets';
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
  const { attributes, listeners, setNodeRef, setActivatorNodeRef, transform, transition, isDragging } = useSortable({
    id: tab.tabId,
  });
  return (
    <div
      ref={setNodeRef}
      data-ide-tab-slot=""
      style={{
        transform: CSS.Translate.toString(transform),
        transition,
        opacity: isDragging ? 0.5 : 1,
        zIndex: isDragging ? 10 : undefined,
        position: 'relative',
        flexShrink: 0,
        width: TAB_WIDTH,
      }}
    >
      <Button
        size="xs"
        variant={isActive ? 'accent' : 'secondary'}
        className="w-full"
        title={tab.title}
        data-ide-tab-id={tab.tabId}
        aria-current={isActive ? 'page' : undefined}
        // The editor keeps the focus when a tab is pressed.
        onMouseDown={(event) => {
          if (event.button === 0) event.preventDefault();
        }}
        onClick={() => onSelect(tab.tabId)}
        icon={
          <span
            ref={setActivatorNodeRef}
            data-testid="editor-tab-grip"
            className="flex cursor-grab items-center"
            {...attributes}
            {...listeners}
            onClick={(event) => event.stopPropagation()}
          >
            <GripIcon width={12} height={12} />
          </span>
        }
        trailingIcon={
          <span
            role="button"
            tabIndex={-1}
            aria-label={`Close ${tab.title}`}
            className="flex items-center"
            onClick={(event) => {
              event.stopPropagation();
              onClose(tab.tabId);
            }}
          >
            <CloseIcon />
          </span>
        }
      >
        <span className="block min-w-0 flex-1 overflow-hidden text-ellipsis whitespace-nowrap text-left">{tab.title}</span>
      </Button>
    </div>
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
        <DndContext
          sensors={tabStripSensors}
          collisionDetection={closestCenter}
          onDragStart={onDragStart}
          onDragEnd={onDragEnd}
          onDragCancel={onDragCancel}
        >
          <SortableContext items={ids} strategy={horizontalListSortingStrategy}>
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
          </SortableContext>
        </DndContext>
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
