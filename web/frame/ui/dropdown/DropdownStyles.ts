/** Class map of the dropdown menu family; colours, radii and shadows from the theme's tokens. */
export const DropdownStyles = {
  root: 'relative inline-block',
  trigger: '',
  content:
    'absolute z-[100] flex flex-col gap-0.5 rounded-sm border-[1.5px] border-border-standard bg-bg-secondary p-1.5 shadow-card',
  contentBottom: 'animate-menu-drop',
  contentTop: 'animate-menu-rise',
  item:
    'group flex w-full items-center gap-2.5 whitespace-nowrap rounded-md border-0 bg-transparent px-3 py-2 text-left ' +
    'text-[13px] font-medium text-text-primary outline-none transition-colors duration-150 ' +
    'enabled:hover:bg-bg-hover enabled:active:bg-bg-elevated focus-visible:bg-bg-hover ' +
    'disabled:pointer-events-none disabled:opacity-40',
  itemIcon:
    'inline-flex h-[18px] w-[18px] shrink-0 items-center justify-center text-text-tertiary group-hover:text-text-secondary',
  itemLabel: 'min-w-0 flex-1 truncate',
  shortcut: 'ml-auto pl-6 font-mono text-[11px] font-medium text-text-tertiary',
  colors: {
    primary: '!bg-lime !text-lime-text enabled:hover:!bg-lime-hover enabled:hover:shadow-btn-primary',
    secondary: '',
    tertiary: '!text-text-tertiary',
    destructive: '',
  },
  iconColors: {
    primary: '!text-lime-text',
    secondary: '',
    tertiary: '!text-text-tertiary',
    destructive: '',
  },
  destructive: '!text-error enabled:hover:!bg-error-bg',
  destructiveIcon: '!text-error',
  radioItem: 'gap-2',
  radioChecked: '!bg-bg-lime-subtle enabled:hover:!bg-bg-lime-medium',
  indicator: 'inline-flex h-4 w-4 shrink-0 items-center justify-center',
  label: 'select-none px-3 pb-1 pt-2 text-[11px] font-bold uppercase tracking-[0.06em] text-text-tertiary',
  separator: 'my-1 h-px shrink-0 bg-border-subtle',
  group: 'flex flex-col gap-0.5',
} as const;

export type DropdownItemColor = keyof typeof DropdownStyles.colors;
