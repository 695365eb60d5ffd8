// The sortable strip of chart tabs.

import type { DragEndEvent, SensorDescriptor, SensorOptions } from '@dnd-kit/core';
import type { RefObject } from 'react';
import { SortableTab, SortableTabList, TabStripStyles, wheelToHorizontalScroll } from '../../frame';
import { useForwardEngineLost } from '../forward/forwardRunSlot';
import type { ChartTab } from './chartTabModel';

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
  const tone = tabTone(tab, useForwardEngineLost());
  return (
    <SortableTab
      id={tab.tabId}
      isActive={isActive}
      slotProps={{ 'data-testid': 'chart-tab', 'data-tab-id': tab.tabId, 'data-active': isActive ? 'true' : 'false' }}
      buttonProps={{
        size: 'sm',
        className: 'w-40',
        runError: tone.runError !== undefined,
        success: tone.success,
        title: tone.runError,
      }}
      gripTestId="chart-tab-grip"
      closeLabel="Close tab"
      closeTitle="Close tab"
      closeTestId="chart-tab-close"
      onSelect={() => onSelect(tab.tabId)}
      onClose={() => onClose(tab.tabId)}
    >
      <span className="block max-w-[6rem] overflow-hidden text-ellipsis whitespace-nowrap">{chartTabLabel(tab)}</span>
    </SortableTab>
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
      <SortableTabList ids={tabs.map((tab) => tab.tabId)} sensors={sensors} onDragEnd={handleDragEnd}>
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
      </SortableTabList>
    </div>
  );
}
