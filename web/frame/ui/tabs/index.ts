export { TabPanel, TabPanels, Tabs } from './Tabs';
export type { TabItem, TabPanelProps, TabPanelsProps, TabsProps } from './Tabs';
export { TabsStyles } from './TabsStyles';
export type { TabsSize, TabsVariant } from './TabsStyles';
