/** Class map of `Badge`; colours from the theme's tokens. */
export const BadgeStyles = {
  base: 'inline-flex items-center gap-1.5 whitespace-nowrap rounded-sm transition-all duration-200',
  variants: {
    section:
      'border-[1.5px] border-border-medium bg-bg-hover px-4 py-1.5 font-semibold uppercase tracking-[0.05em] text-text-tertiary',
    accent:
      'border border-border-lime-medium bg-bg-lime-medium px-[18px] py-1.5 font-bold uppercase tracking-[0.06em] text-lime',
    success: 'border border-success-border bg-success-bg px-3 py-1 font-semibold text-success',
    error: 'border border-error-border bg-error-bg px-3 py-1 font-semibold text-error',
    warning: 'border border-warning-border bg-warning-bg px-3 py-1 font-semibold text-warning',
    info: 'border border-info-border bg-info-bg px-3 py-1 font-semibold text-info',
    neutral: 'border border-border-medium bg-bg-hover px-3 py-1 font-semibold text-text-tertiary',
  },
  // A size that sets its own padding overrides the variant's.
  sizes: {
    xs: 'h-7 !px-3 !py-0 text-[12px] leading-none',
    sm: '!px-1 !py-0 text-[10px]',
    md: 'text-[12px]',
    lg: '!px-5 !py-2 text-[14px]',
  },
  dot: 'inline-block h-1.5 w-1.5 shrink-0 rounded-full',
  dotColors: {
    section: 'bg-text-tertiary',
    neutral: 'bg-text-tertiary',
    accent: 'bg-lime',
    success: 'bg-success',
    error: 'bg-error',
    warning: 'bg-warning',
    info: 'bg-info',
  },
  clickable: 'cursor-pointer',
} as const;

export type BadgeVariant = keyof typeof BadgeStyles.variants;
export type BadgeSize = keyof typeof BadgeStyles.sizes;
