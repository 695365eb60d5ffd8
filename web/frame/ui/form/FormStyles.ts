/** Class maps of the form controls; colours, radii and fonts from the theme's tokens. */

export type ControlSize = 'sm' | 'md' | 'lg';

export const FieldStyles = {
  label: 'mb-1.5 block text-[13px] font-medium text-text-secondary',
  required: 'ml-0.5 text-error',
  message: 'mt-1.5 text-[12px] leading-[1.4]',
  messageSpace: 'min-h-[2.75rem]',
  error: 'text-error',
  success: 'text-success',
  hint: 'text-text-tertiary',
} as const;

export const InputStyles = {
  wrapper: 'flex w-full flex-col',
  disabled: 'cursor-not-allowed opacity-50',
  frame:
    'relative flex w-full items-center overflow-hidden rounded-sm border border-border-standard bg-bg-input ' +
    'transition-colors duration-200 focus-within:border-border-lime-strong hover:border-border-medium',
  frameError: '!border-error',
  frameSuccess: '!border-success',
  sizes: {
    sm: 'h-9 text-[13px]',
    md: 'h-11 text-[14px]',
    lg: 'h-[52px] text-[16px]',
  } satisfies Record<ControlSize, string>,
  inputBox: 'relative flex h-full min-w-0 flex-1 items-center',
  input:
    'h-full w-full min-w-0 rounded-none border-0 bg-transparent px-3 py-0 text-[length:inherit] font-normal ' +
    'text-text-primary outline-none placeholder:text-text-tertiary disabled:cursor-not-allowed',
  withLeadingIcon: '!pl-11',
  withTrailingIcon: '!pr-11',
  withLeadingText: '!pl-1',
  icon: 'pointer-events-none absolute top-1/2 flex -translate-y-1/2 items-center text-text-tertiary',
  leadingIcon: 'left-3',
  trailingIcon: 'right-3',
  leadingText: 'shrink-0 pl-3 text-text-tertiary',
  leadingDropdown: 'flex h-full shrink-0 items-center border-r border-border-standard',
  trailingDropdown: 'flex h-full shrink-0 items-center border-l border-border-standard',
  // The frame clips what lies outside it: a button in it draws its focus ring inside its own box.
  trailingButton:
    'flex h-full shrink-0 items-stretch border-l border-border-standard [&>*:focus-visible]:outline-offset-[-2px]',
} as const;

export const CheckboxStyles = {
  root: 'inline-flex cursor-pointer select-none items-start gap-2.5',
  disabled: '!cursor-not-allowed opacity-50',
  native: 'peer sr-only',
  box:
    'inline-flex shrink-0 items-center justify-center rounded-sm border-[1.5px] border-border-strong bg-bg-input ' +
    'text-lime-text transition-colors duration-150 peer-focus-visible:outline peer-focus-visible:outline-2 ' +
    'peer-focus-visible:outline-offset-2 peer-focus-visible:outline-lime',
  boxOn: '!border-lime !bg-lime',
  boxSizes: { sm: 'h-[18px] w-[18px]', md: 'h-[22px] w-[22px]', lg: 'h-[26px] w-[26px]' } satisfies Record<
    ControlSize,
    string
  >,
  mark: 'h-[70%] w-[70%]',
  caption: 'flex flex-col gap-0.5',
  label: 'text-[14px] font-medium leading-[1.3] text-text-primary',
  hint: 'text-[12px] leading-[1.4] text-text-tertiary',
} as const;

export const ToggleStyles = {
  root: 'inline-flex items-start gap-2.5',
  disabled: 'opacity-50',
  track:
    'relative inline-flex shrink-0 cursor-pointer items-center rounded-full border-0 bg-toggle-track-off p-0 ' +
    'transition-colors duration-200 focus-visible:outline focus-visible:outline-2 focus-visible:outline-offset-2 ' +
    'focus-visible:outline-lime disabled:cursor-not-allowed',
  trackOn: '!bg-lime',
  trackSizes: { sm: 'h-5 w-9', md: 'h-6 w-11', lg: 'h-7 w-[52px]' } satisfies Record<ControlSize, string>,
  thumb: 'absolute left-[3px] top-1/2 -translate-y-1/2 rounded-full bg-white shadow transition-transform duration-200',
  thumbSizes: { sm: 'h-3.5 w-3.5', md: 'h-[18px] w-[18px]', lg: 'h-[22px] w-[22px]' } satisfies Record<ControlSize, string>,
  thumbOn: { sm: 'translate-x-4', md: 'translate-x-5', lg: 'translate-x-6' } satisfies Record<ControlSize, string>,
} as const;

export const ButtonUtilityStyles = {
  wrapper: 'relative inline-flex',
  base:
    'inline-flex shrink-0 items-center justify-center rounded-sm p-0 outline-none transition-colors duration-200 ' +
    'focus-visible:outline focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-lime ' +
    'disabled:cursor-not-allowed disabled:opacity-40',
  sizes: { xs: 'h-7 w-7', sm: 'h-9 w-9', md: 'h-11 w-11', lg: 'h-[52px] w-[52px]' },
  colors: {
    primary: 'border-0 bg-lime text-lime-text enabled:hover:bg-lime-hover',
    secondary:
      'border border-border-standard bg-bg-card text-text-secondary enabled:hover:bg-bg-elevated enabled:hover:text-text-primary',
    tertiary: 'border-0 bg-transparent text-text-tertiary enabled:hover:bg-bg-hover enabled:hover:text-text-primary',
    destructive: 'border border-error-border bg-error-bg text-error enabled:hover:bg-error enabled:hover:text-white',
  },
} as const;

export type ButtonUtilitySize = keyof typeof ButtonUtilityStyles.sizes;
export type ButtonUtilityColor = keyof typeof ButtonUtilityStyles.colors;
