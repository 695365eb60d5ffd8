/** Class map of `Tabs`; colours and radii from the theme's tokens. */
export const TabsStyles = {
  list: 'flex',
  listHorizontal: 'flex-row',
  listVertical: 'flex-col',
  listFullWidth: 'w-full',
  tab:
    'inline-flex items-center gap-2 whitespace-nowrap bg-transparent font-body font-medium text-text-tertiary ' +
    'outline-none transition-colors duration-200 enabled:hover:text-text-primary ' +
    'focus-visible:outline focus-visible:outline-2 focus-visible:outline-offset-[-2px] focus-visible:outline-lime ' +
    'disabled:cursor-not-allowed disabled:opacity-50',
  tabFullWidth: 'flex-1 justify-center',
  sizes: {
    xs: 'px-2.5 py-1 text-[12px]',
    sm: 'px-3 py-1.5 text-[13px]',
    md: 'px-4 py-2 text-[14px]',
    lg: 'px-5 py-2.5 text-[15px]',
  },
  variants: {
    brand: {
      list: 'gap-1',
      tab: 'rounded-md border-0',
      active: '!bg-lime !text-bg-primary font-semibold',
      inactive: 'enabled:hover:bg-bg-hover',
    },
    accent: {
      list: 'gap-1',
      tab: 'rounded-md border border-transparent',
      active: '!border-border-lime-medium !bg-bg-lime-strong !text-lime font-semibold hover:shadow-glow-lime',
      inactive: 'enabled:hover:bg-bg-hover',
    },
    gray: {
      list: 'gap-1',
      tab: 'rounded-md border-0',
      active: '!bg-bg-elevated !text-text-primary font-semibold',
      inactive: 'enabled:hover:bg-bg-hover',
    },
    border: {
      list: 'gap-1',
      tab: 'rounded-md border border-transparent',
      active: '!border-border-standard !bg-bg-card !text-text-primary font-semibold',
      inactive: 'enabled:hover:border-border-subtle',
    },
    minimal: {
      list: 'gap-1',
      tab: 'rounded-md border-0',
      active: '!text-text-primary font-semibold',
      inactive: 'enabled:hover:bg-bg-hover',
    },
    underline: {
      list: 'gap-0',
      tab: 'rounded-none',
      active: '!text-text-primary font-semibold',
      inactive: '',
    },
    line: {
      list: 'gap-0',
      tab: 'rounded-none',
      active: '!text-lime font-semibold',
      inactive: 'enabled:hover:!text-text-secondary',
    },
  },
  // The two line variants draw a rule under the list (beside it when vertical) that each tab's mark overlaps.
  lineList: {
    horizontal: 'border-b border-border-subtle',
    vertical: 'border-r border-border-subtle',
  },
  lineTab: {
    horizontal: '-mb-px border-solid border-transparent [border-width:0_0_2px_0]',
    vertical: '-mr-px border-solid border-transparent [border-width:0_2px_0_0]',
  },
  lineActive: '!border-lime',
  underlineHover: 'enabled:hover:border-border-medium',
  error: '!text-error enabled:hover:!text-error',
  errorLine: '!border-error',
  errorBorder: '!border-[color:color-mix(in_srgb,var(--color-error)_55%,transparent)]',
  badge: 'rounded-full bg-bg-elevated px-1.5 py-px text-[11px] font-semibold text-text-tertiary',
  badgeActive: '!bg-bg-lime-subtle !text-lime',
  icon: 'inline-flex shrink-0 items-center',
  panel: 'py-4',
} as const;

export type TabsVariant = keyof typeof TabsStyles.variants;
export type TabsSize = keyof typeof TabsStyles.sizes;
