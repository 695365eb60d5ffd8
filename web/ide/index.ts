// What the strategy IDE offers the rest of the interface.
export { IdePage, OrvantelixIdeWorkspaceProvider } from './IdePage';
export { FilesSidebar, OrvantelixFilesSidebarProvider, useOrvantelixFilesSidebar } from './FilesSidebar';
export type { FilesSidebarState } from './FilesSidebar';
