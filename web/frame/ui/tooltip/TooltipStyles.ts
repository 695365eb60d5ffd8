/** Class map of `Tooltip`; colours and radii from the theme's tokens. */
export const TooltipStyles = {
  wrapper: 'relative inline-flex',
  bubble:
    'pointer-events-none absolute z-50 whitespace-nowrap rounded-md border border-border-standard bg-bg-card px-3 py-1.5 ' +
    'text-[12px] font-medium text-text-primary shadow-[0_4px_16px_rgba(0,0,0,0.2)]',
  positions: {
    top: 'bottom-full left-1/2 mb-2 -translate-x-1/2',
    bottom: 'left-1/2 top-full mt-2 -translate-x-1/2',
    left: 'right-full top-1/2 mr-2 -translate-y-1/2',
    right: 'left-full top-1/2 ml-2 -translate-y-1/2',
  },
  arrow: 'absolute h-2 w-2 rotate-45 border-border-standard bg-bg-card',
  // The arrow stands 5 px beyond the edge that faces the children and shows its two outer borders.
  arrows: {
    top: '-bottom-[5px] left-1/2 -ml-1 border-b border-r',
    bottom: '-top-[5px] left-1/2 -ml-1 border-l border-t',
    left: '-right-[5px] top-1/2 -mt-1 border-r border-t',
    right: '-left-[5px] top-1/2 -mt-1 border-b border-l',
  },
} as const;

export type TooltipPosition = keyof typeof TooltipStyles.positions;
