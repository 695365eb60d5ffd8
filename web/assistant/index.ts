// What the assistant offers the rest of the interface.
export { ToolsResourcesPanel } from './ToolsResourcesPanel';
