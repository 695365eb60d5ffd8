// The sortable strip of chart tabs, and the strip pieces the editor's tab strip shares: the wheel handler,
// the grip icon and the strip's scrollbar style.

import { closestCenter, DndContext, type DragEndEvent, type SensorDescriptor, type SensorOptions } from '@dnd-kit/core';
import { horizontalListSortingStrategy, SortableContext, useSortable } from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import type { ComponentPropsWithoutRef, RefObject, WheelEvent } from 'react';
import { Button, CloseIcon, type ChartTab } from '../../frame';
import { useForwardEngineLost } from '../forward/forwardRunSlot';

/** The scroll element of a horizontal tab strip: a thin 4 px scrollbar on a transparent track. */
export const TabStripStyles = {
  scroller: [
    'flex items-center gap-1 overflow-x-auto overflow-y-hidden',
    '[scrollbar-width:thin] [scrollbar-color:var(--color-border-medium)_transparent]',
    '[&::-webkit-scrollbar]:h-1 [&::-webkit-scrollbar-track]:bg-transparent',
    '[&::-webkit-scrollbar-thumb]:rounded-sm [&::-webkit-scrollbar-thumb]:bg-[var(--color-border-medium)]',
    'hover:[&::-webkit-scrollbar-thumb]:bg-[var(--color-border-strong)]',
  ].join(' '),
} as const;

/** Turns a wheel turn over a strip that overflows into horizontal scrolling; elsewhere the page scrolls. */
export function wheelToHorizontalScroll(event: WheelEvent<HTMLElement>): void {
  const strip = event.currentTarget;
  if (strip.scrollWidth <= strip.clientWidth) return;
  const step = Math.abs(event.deltaX) > Math.abs(event.deltaY) ? event.deltaX : event.deltaY;
  if (step === 0) return;
  event.preventDefault();
  strip.scrollLeft += step;
}

/** A 16 by 16 vertical grip: two columns of five dots in the current colour. */
export function GripIcon({ className, ...rest }: ComponentPropsWithoutRef<'svg'>) {
  const dots = [];
  for (const cx of [5.5, 10.5])
    for (const cy of [2, 5, 8, 11, 14]) dots.push(<circle key={`${cx}:${cy}`} cx={cx} cy={cy} r={1} />);
  return (
    <svg
      width={16}
      height={16}
      viewBox="0 0 16 16"
      fill="currentColor"
      aria-hidden="true"
      className={['bi bi-grip-vertical', className].filter(Boolean).join(' ')}
      {...rest}
    >
      {dots}
    </svg>
  );
}

/** "MSFT (D1)"; a placeholder tab shows its name alone. */
export function chartTabLabel(tab: Pick<ChartTab, 'asset' | 'timeframe'>): string {
  const asset = tab.asset || 'Chart';
  return asset.includes('Chart') ? asset : `${asset} (${tab.timeframe || 'D1'})`;
}

/** A run's error wins; a run marked active shows as running only while its engine answers. */
function tabTone(tab: ChartTab, engineLost: boolean): { runError?: string; success: boolean } {
  const algos = Array.isArray(tab.orvantelixAlgos) ? tab.orvantelixAlgos : [];
  const error = algos.map((algo) => (algo.forwardRunError ?? '').trim()).find((text) => text !== '');
  if (error) return { runError: error, success: false };
  return { success: !engineLost && algos.some((algo) => algo.forwardRunActive === true) };
}

export interface ChartTabItemProps {
  tab: ChartTab;
  isActive: boolean;
  onSelect(tabId: string): void;
  onClose(tabId: string): void;
}

export function ChartTabItem({ tab, isActive, onSelect, onClose }: ChartTabItemProps) {
  const { attributes, listeners, setNodeRef, transform, transition, isDragging } = useSortable({ id: tab.tabId });
  const tone = tabTone(tab, useForwardEngineLost());
  const label = chartTabLabel(tab);
  return (
    <div
      ref={setNodeRef}
      data-testid="chart-tab"
      data-tab-id={tab.tabId}
      data-active={isActive ? 'true' : 'false'}
      style={{
        transform: CSS.Translate.toString(transform),
        transition,
        opacity: isDragging ? 0.5 : 1,
        zIndex: isDragging ? 10 : undefined,
        position: 'relative',
        flexShrink: 0,
      }}
    >
      <Button
        size="sm"
        variant={isActive ? 'accent' : 'secondary'}
        className="w-40"
        runError={tone.runError !== undefined}
        success={tone.success}
        title={tone.runError}
        onClick={() => onSelect(tab.tabId)}
        icon={
          <span
            data-testid="chart-tab-grip"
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
            aria-label="Close tab"
            title="Close tab"
            data-testid="chart-tab-close"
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
        <span className="block max-w-[6rem] overflow-hidden text-ellipsis whitespace-nowrap">{label}</span>
      </Button>
    </div>
  );
}

export interface ChartTabStripProps {
  tabs: ChartTab[];
  activeTabId: string | null;
  tabsScrollRef: RefObject<HTMLDivElement | null>;
  sensors: SensorDescriptor<SensorOptions>[];
  closeTab(tabId: string): Promise<void>;
  handleSelect(tabId: string): void;
  handleDragEnd(event: Pick<DragEndEvent, 'active' | 'over'>): void;
}

export function ChartTabStrip({
  tabs,
  activeTabId,
  tabsScrollRef,
  sensors,
  closeTab,
  handleSelect,
  handleDragEnd,
}: ChartTabStripProps) {
  return (
    <div className="border-b border-[var(--color-border-standard)] bg-[var(--color-bg-elevated)] px-2 py-1">
      <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={handleDragEnd}>
        <SortableContext items={tabs.map((tab) => tab.tabId)} strategy={horizontalListSortingStrategy}>
          <div
            ref={tabsScrollRef}
            data-testid="chart-tab-strip"
            className={TabStripStyles.scroller}
            onWheel={wheelToHorizontalScroll}
          >
            {tabs.map((tab) => (
              <ChartTabItem
                key={tab.tabId}
                tab={tab}
                isActive={tab.tabId === activeTabId}
                onSelect={handleSelect}
                onClose={(id) => void closeTab(id)}
              />
            ))}
          </div>
        </SortableContext>
      </DndContext>
    </div>
  );
}
