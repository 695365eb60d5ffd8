// Class maps of the fundamentals dialog, its views, the factor exposure panel and the symbol picker.

export const FundamentalsDialogStyles = {
  panel: '!h-[min(980px,96vh)] !max-h-[96vh] !w-[min(1600px,98vw)] !bg-[var(--color-bg-secondary)]',
  closeButton: '[&>button[aria-label="Close modal"]]:!bg-[#3f3f46] [&>button[aria-label="Close modal"]]:!text-white',
  body: '!overflow-hidden',
  titleRow: 'flex min-w-0 items-center gap-2 pr-10',
  titleText: 'truncate font-display text-[18px] font-semibold text-[var(--color-text-primary)]',
  description: 'text-[13px] text-[var(--color-text-tertiary)]',
  tabStrip: 'w-fit rounded-[8px] border border-[var(--color-border-standard)] p-1',
  tabPanel: 'min-h-0 flex-1 overflow-y-auto',
  view: 'flex flex-col gap-3',
  controls: 'flex flex-wrap items-end justify-between gap-3',
  controlGroup: 'flex flex-wrap items-end gap-3',
  wideControl: 'w-[220px]',
  dateControl: 'w-[260px]',
  meta: 'flex flex-col items-end',
  metaLabel: 'text-[11px] text-[var(--color-text-tertiary)]',
  metaValue: 'text-[13px] text-[var(--color-text-primary)]',
  grid: 'grid grid-cols-[repeat(auto-fill,minmax(240px,1fr))] gap-2 min-[1400px]:grid-cols-4',
  cell: 'relative flex flex-col gap-1 rounded-[5px] border border-[var(--color-border-standard)] bg-[var(--color-bg-card)] p-3',
  cellLabel: 'pr-7 text-[11px] uppercase text-[var(--color-text-tertiary)]',
  cellValue: 'text-[14px] font-bold text-[var(--color-text-primary)] break-words',
  pinButton: 'absolute right-1.5 top-1.5',
  badge: 'inline-flex w-fit items-center gap-1 rounded px-1.5 py-0.5 text-[11px] tabular-nums',
  empty: 'py-10 text-center text-[var(--color-text-tertiary)]',
  chartHost: 'relative h-[420px] min-h-[420px] w-full',
  chartTooltip:
    'pointer-events-none absolute z-10 w-[320px] overflow-hidden rounded-md border border-[var(--color-border-standard)] ' +
    'bg-[var(--color-bg-card)] p-2 text-[12px] shadow-lg',
  legend: 'flex flex-wrap gap-1.5 pt-2',
  factorSection: 'flex flex-col gap-2',
  factorSectionTitle: 'text-[11px] font-bold uppercase text-[var(--color-text-tertiary)]',
  factorGrid: 'grid grid-cols-[repeat(auto-fill,minmax(240px,1fr))] gap-2 min-[1400px]:grid-cols-4',
  factorCell: 'flex min-h-[72px] flex-col gap-1 rounded-[8px] border px-3 py-2.5',
  factorCellWide: 'min-[1400px]:col-span-2',
  factorLabel: 'text-[11px] font-bold uppercase text-[var(--color-text-tertiary)]',
  factorValue: 'text-[16px] font-bold tabular-nums',
  factorHint: 'w-fit rounded border px-1.5 py-0.5 text-[11px]',
  factorLegend: 'flex flex-wrap gap-4 border-t border-[var(--color-border-subtle)] pt-3 text-[12px]',
  factorSwatch: 'inline-block h-[10px] w-[10px] rounded-sm',
  factorNote: 'text-[12px] text-[var(--color-text-tertiary)]',
} as const;

export type FundamentalsDialogStyles = typeof FundamentalsDialogStyles;

export const FundamentalsSymbolPickerStyles = {
  panel: '!overflow-visible z-[1200]',
  body: '!overflow-visible',
  footer: 'flex w-full items-center justify-between gap-2',
} as const;

export type FundamentalsSymbolPickerStyles = typeof FundamentalsSymbolPickerStyles;
