export { TabPanel, TabPanels, Tabs } from './Tabs';
export type { TabItem, TabPanelProps, TabPanelsProps, TabsProps } from './Tabs';
export { TabsStyles } from './TabsStyles';
export type { TabsSize, TabsVariant } from './TabsStyles';
export { SortableTab, SortableTabList } from './SortableTab';
export type { SortableTabListProps, SortableTabProps, SortableTabSlotProps } from './SortableTab';
export { TabStripStyles, wheelToHorizontalScroll } from './tabStrip';
