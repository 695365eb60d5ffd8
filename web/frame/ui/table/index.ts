export { Table, TableContext, useTableContext } from './Table';
export type {
  SelectionMode,
  SortDescriptor,
  SortDirection,
  TableBodyProps,
  TableContextValue,
  TableHeadProps,
  TableProps,
} from './Table';
export { TableCard } from './TableCard';
export type { TableCardHeaderProps } from './TableCard';
export { TableCardStyles, TableStyles } from './TableStyles';
