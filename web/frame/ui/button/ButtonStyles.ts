/** Class map of `Button`; every colour, radius, shadow and blur comes from the theme's tokens. */
export const ButtonStyles = {
  base:
    'inline-flex items-center gap-3 whitespace-nowrap rounded-sm outline-none transition-all duration-300 ' +
    'focus-visible:outline focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-lime ' +
    'disabled:cursor-not-allowed disabled:opacity-50',
  variants: {
    primary:
      'border-0 bg-border-lime-strong font-bold text-lime-text enabled:hover:bg-lime-hover enabled:hover:shadow-btn-primary',
    solid:
      'border-[1.5px] border-[#1d4ed8] bg-[#2563eb] font-bold text-white ' +
      'enabled:hover:border-[#1e40af] enabled:hover:bg-[#1d4ed8] enabled:hover:shadow-[0_0_16px_rgba(37,99,235,0.45)]',
    danger:
      'border-[1.5px] border-[color:color-mix(in_srgb,var(--color-error)_82%,black)] bg-error font-bold text-white ' +
      'enabled:hover:border-[color:color-mix(in_srgb,var(--color-error)_68%,black)] ' +
      'enabled:hover:bg-[color:color-mix(in_srgb,var(--color-error)_86%,black)] ' +
      'enabled:hover:shadow-[0_0_16px_color-mix(in_srgb,var(--color-error)_45%,transparent)]',
    secondary:
      'border-[1.5px] border-border-standard bg-bg-card font-semibold text-text-secondary shadow-card-light backdrop-blur-standard ' +
      'enabled:hover:border-border-medium enabled:hover:bg-bg-elevated enabled:hover:text-text-primary',
    destructive:
      'border-[1.5px] border-border-standard bg-error font-semibold text-text-secondary shadow-card-light backdrop-blur-standard ' +
      'enabled:hover:border-border-medium enabled:hover:bg-bg-elevated enabled:hover:text-text-primary',
    tertiary:
      'border-[1.5px] border-transparent bg-transparent font-semibold text-text-secondary ' +
      'enabled:hover:bg-bg-hover enabled:hover:text-text-primary',
    ghost:
      'border-[1.5px] border-border-medium bg-transparent font-semibold text-text-secondary ' +
      'enabled:hover:border-border-strong enabled:hover:text-text-primary',
    warning:
      'border-[1.5px] border-[color:color-mix(in_srgb,var(--color-warning)_70%,black)] bg-warning font-bold text-[#1a1608] ' +
      'enabled:hover:bg-[color:color-mix(in_srgb,var(--color-warning)_88%,white)] ' +
      'enabled:hover:shadow-[0_0_16px_color-mix(in_srgb,var(--color-warning)_45%,transparent)]',
    accent:
      'border border-border-lime-medium bg-bg-lime-strong font-semibold text-lime ' +
      'enabled:hover:bg-[#d2fe1733] enabled:hover:shadow-glow-lime',
  },
  sizes: {
    xs: 'h-7 px-3 text-[12px] [--spinner-size:12px]',
    sm: 'h-9 px-4 text-[13px] [--spinner-size:14px]',
    md: 'h-11 px-6 text-[14px] [--spinner-size:16px]',
    lg: 'h-[52px] px-8 text-[16px] [--spinner-size:18px]',
    xl: 'h-[60px] px-10 text-[18px] [--spinner-size:18px]',
  },
  align: {
    left: 'justify-start',
    center: 'justify-center',
    right: 'justify-end',
  },
  // The tints are drawn over any variant, so they win over its background and border.
  success:
    '!border-[color:color-mix(in_srgb,var(--color-success,#28c840)_45%,transparent)] ' +
    '!bg-[color:color-mix(in_srgb,var(--color-success,#28c840)_22%,var(--color-bg-card))] ' +
    'enabled:hover:!bg-[color:color-mix(in_srgb,var(--color-success,#28c840)_30%,var(--color-bg-card))]',
  runError:
    '!border-[color:color-mix(in_srgb,var(--color-error,#9b1940)_50%,transparent)] ' +
    '!bg-[color:color-mix(in_srgb,var(--color-error,#9b1940)_26%,var(--color-bg-card))] ' +
    'enabled:hover:!bg-[color:color-mix(in_srgb,var(--color-error,#9b1940)_34%,var(--color-bg-card))]',
  fullWidth: 'w-full',
  iconOnly: 'aspect-square justify-center !px-0',
  hasTrailingIcon: 'justify-between',
  loading: 'pointer-events-none',
  icon: 'inline-flex shrink-0 items-center justify-center',
  label: 'min-w-0',
  labelSpread: 'min-w-0 flex-1 text-left',
  loadingRow: 'inline-flex min-w-0 items-center',
  loadingContent: 'inline-flex min-w-0 items-center gap-3',
  spinner:
    'inline-block h-[var(--spinner-size,16px)] w-[var(--spinner-size,16px)] shrink-0 animate-button-spin ' +
    'rounded-full border-2 border-solid border-current border-t-transparent',
} as const;

export type ButtonVariant = keyof typeof ButtonStyles.variants;
export type ButtonSize = keyof typeof ButtonStyles.sizes;
export type ButtonAlign = keyof typeof ButtonStyles.align;
