import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import { joinClassNames } from '../classNames';
import { Checkbox } from '../form/Checkbox';
import { ArrowUp2, InfoCircle } from '../icons';
import { Tooltip } from '../tooltip/Tooltip';
import { TableStyles } from './TableStyles';

export type SelectionMode = 'none' | 'single' | 'multiple';
export type SortDirection = 'ascending' | 'descending';
export interface SortDescriptor {
  column: string;
  direction: SortDirection;
}

export interface TableContextValue {
  selectionMode: SelectionMode;
  selectedKeys: ReadonlySet<string>;
  toggleSelection: (id: string) => void;
  toggleAll: () => void;
  allKeys: readonly string[];
  registerKey: (id: string) => void;
  unregisterKey: (id: string) => void;
  sortDescriptor?: SortDescriptor;
  onSortChange?: (descriptor: SortDescriptor) => void;
}

const noSelection: ReadonlySet<string> = new Set();
const outsideTable: TableContextValue = {
  selectionMode: 'none',
  selectedKeys: noSelection,
  toggleSelection: () => {},
  toggleAll: () => {},
  allKeys: [],
  registerKey: () => {},
  unregisterKey: () => {},
};

export const TableContext = createContext<TableContextValue>(outsideTable);
export const useTableContext = () => useContext(TableContext);

export interface TableProps {
  'aria-label'?: string;
  selectionMode?: SelectionMode;
  sortDescriptor?: SortDescriptor;
  onSortChange?: (descriptor: SortDescriptor) => void;
  /** Passing a set makes the selection controlled. */
  selectedKeys?: ReadonlySet<string>;
  onSelectionChange?: (keys: Set<string>) => void;
  striped?: boolean;
  className?: string;
  children?: ReactNode;
}

function TableRoot({
  'aria-label': ariaLabel,
  selectionMode = 'none',
  sortDescriptor,
  onSortChange,
  selectedKeys,
  onSelectionChange,
  striped = false,
  className,
  children,
}: TableProps) {
  const [ownKeys, setOwnKeys] = useState<ReadonlySet<string>>(noSelection);
  const [allKeys, setAllKeys] = useState<readonly string[]>([]);
  const selected = selectedKeys ?? ownKeys;

  const registerKey = useCallback((id: string) => setAllKeys((keys) => (keys.includes(id) ? keys : [...keys, id])), []);
  const unregisterKey = useCallback((id: string) => setAllKeys((keys) => keys.filter((key) => key !== id)), []);

  const value = useMemo<TableContextValue>(() => {
    const commit = (next: Set<string>) => {
      onSelectionChange?.(next);
      if (selectedKeys === undefined) setOwnKeys(next);
    };
    return {
      selectionMode,
      selectedKeys: selected,
      allKeys,
      registerKey,
      unregisterKey,
      sortDescriptor,
      onSortChange,
      toggleSelection: (id) => {
        const next = new Set(selected);
        if (next.has(id)) next.delete(id);
        else next.add(id);
        commit(next);
      },
      toggleAll: () => commit(selected.size === allKeys.length ? new Set() : new Set(allKeys)),
    };
  }, [
    selectionMode,
    selected,
    allKeys,
    registerKey,
    unregisterKey,
    sortDescriptor,
    onSortChange,
    onSelectionChange,
    selectedKeys,
  ]);

  return (
    <TableContext.Provider value={value}>
      <div className={TableStyles.scroller}>
        <table
          aria-label={ariaLabel}
          className={joinClassNames(TableStyles.table, striped && TableStyles.striped, className)}
        >
          {children}
        </table>
      </div>
    </TableContext.Provider>
  );
}

function TableHeader({ children, className }: { children?: ReactNode; className?: string }) {
  const { selectionMode, selectedKeys, allKeys, toggleAll } = useTableContext();
  const allChecked = allKeys.length > 0 && selectedKeys.size === allKeys.length;
  const mixed = selectedKeys.size > 0 && !allChecked;
  return (
    <thead>
      <tr className={joinClassNames(TableStyles.headRow, className)}>
        {selectionMode === 'multiple' && (
          <th className={TableStyles.checkboxCell}>
            <Checkbox aria-label="Select all rows" checked={allChecked} indeterminate={mixed} onChange={() => toggleAll()} />
          </th>
        )}
        {children}
      </tr>
    </thead>
  );
}

export interface TableHeadProps {
  id?: string;
  label?: ReactNode;
  allowsSorting?: boolean;
  tooltip?: ReactNode;
  className?: string;
  children?: ReactNode;
}

function TableHead({ id, label, allowsSorting = false, tooltip, className, children }: TableHeadProps) {
  const { sortDescriptor, onSortChange } = useTableContext();
  const sortedHere = id !== undefined && sortDescriptor?.column === id;
  const direction = sortedHere ? sortDescriptor.direction : undefined;

  const sort = () => {
    if (id === undefined || !onSortChange) return;
    onSortChange({ column: id, direction: direction === 'ascending' ? 'descending' : 'ascending' });
  };

  const mark = allowsSorting && (
    <span
      aria-hidden="true"
      className={joinClassNames(
        TableStyles.sortMark,
        sortedHere ? TableStyles.sortMarkActive : TableStyles.sortMarkIdle,
        direction === 'descending' && TableStyles.sortMarkDescending,
      )}
    >
      <ArrowUp2 size={12} variant="Bold" color="currentColor" />
    </span>
  );
  const info = tooltip && (
    <Tooltip content={tooltip} delay={0}>
      <span className={TableStyles.info}>
        <InfoCircle size={14} variant="Bulk" color="currentColor" />
      </span>
    </Tooltip>
  );

  return (
    <th aria-sort={direction} className={joinClassNames(TableStyles.head, className)}>
      <span className={TableStyles.headContent}>
        {allowsSorting ? (
          <button type="button" className={TableStyles.sortButton} onClick={sort}>
            {label ?? children}
            {mark}
          </button>
        ) : (
          (label ?? children)
        )}
        {info}
      </span>
    </th>
  );
}

export interface TableBodyProps<T> {
  items?: readonly T[];
  children?: ReactNode | ((item: T) => ReactNode);
  className?: string;
}

function TableBody<T>({ items, children, className }: TableBodyProps<T>) {
  const content = items && typeof children === 'function' ? items.map(children) : (children as ReactNode);
  return <tbody className={joinClassNames(TableStyles.body, className)}>{content}</tbody>;
}

function TableRow({ id, children, className }: { id: string; children?: ReactNode; className?: string }) {
  const { selectionMode, selectedKeys, toggleSelection, registerKey, unregisterKey } = useTableContext();
  useEffect(() => {
    registerKey(id);
    return () => unregisterKey(id);
  }, [id, registerKey, unregisterKey]);
  const selected = selectedKeys.has(id);
  return (
    <tr
      aria-selected={selectionMode === 'none' ? undefined : selected}
      className={joinClassNames(TableStyles.row, selected && TableStyles.rowSelected, className)}
    >
      {selectionMode === 'multiple' && (
        <td className={TableStyles.checkboxCell}>
          <Checkbox aria-label={`Select row ${id}`} checked={selected} onChange={() => toggleSelection(id)} />
        </td>
      )}
      {children}
    </tr>
  );
}

function TableCell({ children, className }: { children?: ReactNode; className?: string }) {
  return <td className={joinClassNames(TableStyles.cell, className)}>{children}</td>;
}

/** The data table of the kit, with its members, selection and sort state. */
export const Table = Object.assign(TableRoot, {
  Header: TableHeader,
  Head: TableHead,
  Body: TableBody,
  Row: TableRow,
  Cell: TableCell,
});
