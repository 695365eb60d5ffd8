export { Tooltip, useDelayedAction } from './Tooltip';
export type { TooltipProps } from './Tooltip';
export { TooltipStyles } from './TooltipStyles';
export type { TooltipPosition } from './TooltipStyles';
