/** Class maps of `Table` and `TableCard`; colours and radii from the theme's tokens. */
export const TableStyles = {
  scroller: 'w-full overflow-x-auto',
  table: 'w-full border-collapse text-left text-[13px] text-text-primary',
  headRow: 'border-b border-border-standard',
  head: 'whitespace-nowrap px-4 py-3 text-[12px] font-semibold text-text-tertiary',
  sortButton:
    'inline-flex items-center gap-1.5 rounded-none border-0 bg-transparent p-0 text-[length:inherit] font-semibold ' +
    'text-[color:inherit] outline-none hover:text-text-primary focus-visible:text-text-primary',
  headContent: 'inline-flex items-center gap-1.5',
  sortMark: 'inline-flex shrink-0 transition-transform duration-200',
  sortMarkIdle: 'text-text-tertiary opacity-50',
  sortMarkActive: 'text-lime',
  sortMarkDescending: 'rotate-180',
  info: 'inline-flex cursor-help text-text-tertiary',
  checkboxCell: 'w-10 px-4 py-3 align-middle leading-[0]',
  body: '',
  striped: '[&>tbody>tr:nth-child(even)]:bg-bg-card',
  row: 'border-b border-border-subtle transition-colors duration-150 last:border-b-0 hover:bg-bg-hover',
  rowSelected: '!bg-bg-lime-subtle [&>td:first-child]:shadow-[inset_3px_0_0_var(--color-lime)]',
  cell: 'px-4 py-3 align-middle',
} as const;

export const TableCardStyles = {
  root: 'flex flex-col overflow-hidden border border-border-standard bg-bg-card shadow-card-light',
  sizes: { md: 'rounded-xl', sm: 'rounded-lg' },
  header: 'flex items-center gap-3 border-b border-border-subtle px-5 py-4',
  headerText: 'flex min-w-0 flex-1 flex-col gap-0.5',
  title: 'font-display text-[16px] font-semibold text-text-primary',
  description: 'text-[13px] text-text-tertiary',
  badge: 'rounded-full border border-border-lime-medium bg-bg-lime-medium px-2 py-0.5 text-[11px] font-semibold text-lime',
  trailing: 'ml-auto flex shrink-0 items-center gap-2',
} as const;
