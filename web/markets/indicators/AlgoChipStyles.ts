// The style of chips on the chart: the indicator chips use the row, the chip, its main button, label and
// remove button; the running, error and refresh classes serve the attached-algo chips of the forward runs.

export const AlgoChipStyles = {
  wrap: 'flex min-w-0 flex-wrap items-center gap-1',
  chip: [
    'inline-flex h-7 max-w-full items-stretch whitespace-nowrap',
    'rounded-[var(--radius-md,6px)] border-[1.5px] border-[var(--color-border-standard)] bg-[var(--color-bg-card)]',
    'text-xs font-semibold text-[var(--color-text-secondary)] shadow-sm backdrop-blur',
  ].join(' '),
  chipRunning:
    'bg-[color-mix(in_srgb,var(--color-success,#28c840)_22%,var(--color-bg-card))] border-[color-mix(in_srgb,var(--color-success,#28c840)_45%,transparent)]',
  chipError:
    'bg-[color-mix(in_srgb,var(--color-error,#9b1940)_26%,var(--color-bg-card))] border-[color-mix(in_srgb,var(--color-error,#9b1940)_50%,transparent)]',
  refresh: [
    'inline-flex w-7 shrink-0 items-center justify-center bg-transparent text-[var(--color-text-tertiary)]',
    'border-e border-[var(--color-border-subtle)] rounded-s-[var(--radius-md,6px)] transition-colors duration-[120ms]',
    'enabled:hover:bg-[var(--color-bg-card)] enabled:hover:text-[var(--color-text-primary)]',
    'disabled:cursor-not-allowed disabled:opacity-55',
    'focus-visible:outline-2 focus-visible:outline-offset-1 focus-visible:outline-[var(--color-lime)]',
  ].join(' '),
  refreshIcon: 'h-3.5 w-3.5',
  refreshIconSpinning: 'h-3.5 w-3.5 animate-[spin_0.85s_linear_infinite]',
  chipMain: [
    'inline-flex min-w-0 flex-1 items-center bg-transparent px-1.5 font-[inherit] text-inherit',
    'hover:text-[var(--color-text-primary)]',
    'focus-visible:outline-2 focus-visible:outline-offset-1 focus-visible:outline-[var(--color-lime)]',
  ].join(' '),
  label: 'truncate',
  close: [
    'inline-flex w-7 shrink-0 items-center justify-center text-[var(--color-text-tertiary)]',
    'border-s border-[var(--color-border-subtle)] rounded-e-[var(--radius-md,6px)] transition-colors duration-[120ms]',
    'hover:bg-[var(--color-bg-card)] hover:text-[var(--color-text-primary)]',
    'focus-visible:outline-2 focus-visible:outline-offset-1 focus-visible:outline-[var(--color-lime)]',
  ].join(' '),
  closeIcon: 'h-3.5 w-3.5',
} as const;
