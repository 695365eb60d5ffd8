/** Class map of `Modal`; colours, radii, shadows and blur from the theme's tokens. */
export const ModalStyles = {
  overlay: 'fixed inset-0 z-[1000] flex items-center justify-center bg-black/60 p-6 backdrop-blur-[4px] animate-fade-in',
  panel:
    'relative flex max-h-[calc(100vh-48px)] w-full flex-col overflow-hidden rounded-sm border border-border-standard ' +
    'bg-bg-card shadow-[var(--shadow-card),0_24px_64px_rgba(0,0,0,0.5)] backdrop-blur-standard animate-modal-rise',
  sizes: {
    sm: 'max-w-[400px]',
    md: 'max-w-[520px]',
    lg: 'max-w-[680px]',
    xl: 'max-w-[860px]',
    '2xl': 'max-w-[1024px]',
    '4xl': 'max-w-[1280px]',
    full: 'max-w-none',
  },
  close:
    'absolute right-4 top-4 z-10 !border-transparent !bg-transparent !text-text-tertiary !shadow-none ![backdrop-filter:none] ' +
    'enabled:hover:!bg-bg-elevated enabled:hover:!text-text-primary',
  iconBox: 'mx-6 mt-6 flex h-12 w-12 shrink-0 items-center justify-center rounded-lg border',
  intents: {
    default: 'border-border-subtle bg-bg-elevated text-text-secondary',
    warning: 'border-warning-border bg-warning-bg text-warning',
    destructive: 'border-error-border bg-error-bg text-error',
    success: 'border-success-border bg-success-bg text-success',
  },
  header: 'flex flex-col gap-1 px-6 pt-4',
  headerBelowIcon: 'flex flex-col gap-1 px-6 pt-3',
  title: 'pr-8 font-display text-[18px] font-semibold leading-[1.3] text-text-primary',
  description: 'text-[14px] leading-[1.5] text-text-tertiary',
  body: 'flex min-h-0 flex-1 flex-col gap-4 overflow-y-auto px-6 py-4',
  footer: 'flex items-center gap-3 border-t border-border-subtle px-6 py-4',
} as const;

export type ModalSize = keyof typeof ModalStyles.sizes;
export type ModalIntent = keyof typeof ModalStyles.intents;
