/** Class map of the three selects; colours, radii and shadows from the theme's tokens. */
export const SelectStyles = {
  root: 'relative flex w-full flex-col',
  anchor: 'relative w-full',
  trigger:
    'flex w-full min-w-0 items-center gap-2 rounded-sm border border-border-standard bg-bg-input px-3 py-0 text-left ' +
    'font-normal text-text-primary outline-none transition-colors duration-200 enabled:hover:border-border-medium ' +
    'focus-visible:border-border-lime-strong disabled:cursor-not-allowed disabled:opacity-50',
  triggerBlock: 'cursor-pointer hover:border-border-medium focus-visible:border-border-lime-strong',
  triggerBlockDisabled: '!cursor-not-allowed opacity-50',
  triggerOpen: '!border-border-lime-strong',
  triggerError: '!border-error',
  sizes: {
    sm: 'h-9 text-[13px]',
    md: 'h-11 text-[14px]',
    lg: 'h-[52px] text-[16px]',
  },
  multiSizes: {
    sm: 'min-h-9 text-[13px] !py-1',
    md: 'min-h-11 text-[14px] !py-1.5',
    lg: 'min-h-[52px] text-[16px] !py-2',
  },
  triggerContent: 'flex min-w-0 flex-1 items-center',
  placeholder: 'flex min-w-0 flex-1 items-center gap-2 truncate text-text-tertiary',
  chevron: 'ml-auto inline-flex shrink-0 text-text-tertiary transition-transform duration-200',
  chevronOpen: 'rotate-180',
  panel:
    'z-50 flex flex-col overflow-hidden rounded-sm border-[1.5px] border-border-standard bg-bg-secondary shadow-card ' +
    'animate-menu-drop',
  panelInline: 'absolute left-0 right-0 top-full mt-1.5',
  panelMaxHeight: 'max-h-[min(280px,50vh)]',
  list: 'flex flex-col overflow-y-auto p-1',
  option:
    'flex h-10 w-full min-w-0 shrink-0 items-center gap-2 rounded-md border-0 bg-transparent px-3 py-0 text-left ' +
    'text-[14px] font-normal text-text-primary outline-none transition-colors duration-150 ' +
    'enabled:hover:bg-bg-hover focus-visible:bg-bg-hover disabled:cursor-not-allowed disabled:opacity-40',
  optionSelected: '!bg-bg-lime-subtle enabled:hover:!bg-bg-lime-medium',
  tick: 'ml-auto inline-flex shrink-0',
  searchBox: 'flex shrink-0 items-center gap-2 border-b border-border-subtle px-3 py-2.5 text-text-tertiary',
  searchInput:
    'h-7 min-w-0 flex-1 rounded-none border-0 bg-transparent p-0 text-[13px] font-normal text-text-primary outline-none ' +
    'placeholder:text-text-tertiary',
  virtualList: 'outline-none',
  empty: 'px-3 py-4 text-center text-[13px] text-text-tertiary',
  chips: 'flex min-w-0 flex-1 flex-wrap items-center gap-1.5',
  chip:
    'inline-flex max-w-full items-center gap-1.5 rounded-sm border border-border-lime-medium bg-bg-lime-medium py-0.5 ' +
    'pl-2 pr-1 text-[12px] font-medium text-text-primary',
  chipImage: 'h-4 w-4 shrink-0 rounded-full object-cover',
  chipLabel: 'truncate',
  chipRemove:
    'inline-flex shrink-0 items-center rounded-full border-0 bg-transparent p-0 text-text-tertiary outline-none ' +
    'hover:text-text-primary focus-visible:text-text-primary',
  content: 'flex min-w-0 flex-1 items-center gap-2',
  dot: 'h-2 w-2 shrink-0 rounded-full bg-success',
  icon: 'inline-flex h-[18px] w-[18px] shrink-0 items-center justify-center text-text-secondary',
  avatar: 'h-6 w-6 shrink-0 rounded-full object-cover',
  label: 'min-w-0 truncate',
  supporting: 'shrink-0 truncate text-[12px] text-text-tertiary',
} as const;

export type SelectSize = keyof typeof SelectStyles.sizes;
