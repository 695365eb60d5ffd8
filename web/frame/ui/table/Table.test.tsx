import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Table, type SortDescriptor, type TableProps } from './Table';
import { TableStyles } from './TableStyles';

afterEach(cleanup);

interface Position {
  id: string;
  symbol: string;
}
const positions: Position[] = [
  { id: 'p1', symbol: 'AAPL' },
  { id: 'p2', symbol: 'MSFT' },
  { id: 'p3', symbol: 'GOOG' },
];

function Positions({ rows = positions, onSelectionChange = (_: Set<string>) => {} }) {
  return (
    <Table aria-label="Positions" selectionMode="multiple" onSelectionChange={onSelectionChange}>
      <Table.Header>
        <Table.Head id="symbol" label="Symbol" />
      </Table.Header>
      <Table.Body items={rows}>
        {(row: Position) => (
          <Table.Row key={row.id} id={row.id}>
            <Table.Cell>{row.symbol}</Table.Cell>
          </Table.Row>
        )}
      </Table.Body>
    </Table>
  );
}

/** A table of the rows "a" and "b" without a header. */
function TwoRows(props: Omit<TableProps, 'children'>) {
  return (
    <Table aria-label="t" {...props}>
      <Table.Body>
        <Table.Row id="a">
          <Table.Cell>A</Table.Cell>
        </Table.Row>
        <Table.Row id="b">
          <Table.Cell>B</Table.Cell>
        </Table.Row>
      </Table.Body>
    </Table>
  );
}

const headBox = () => screen.getByRole('checkbox', { name: 'Select all rows' }) as HTMLInputElement;
const rowBox = (id: string) => screen.getByRole('checkbox', { name: `Select row ${id}` }) as HTMLInputElement;

describe('Table selection', () => {
  it('a head checkbox shows the mixed state, then selects all, then clears all', () => {
    const onSelectionChange = vi.fn();
    render(<Positions onSelectionChange={onSelectionChange} />);
    fireEvent.click(rowBox('p2'));
    expect(headBox().checked).toBe(false);
    expect(headBox().indeterminate).toBe(true);
    expect(rowBox('p2').closest('tr')!.className).toContain(TableStyles.rowSelected);

    fireEvent.click(headBox());
    expect([...onSelectionChange.mock.lastCall![0]]).toEqual(['p1', 'p2', 'p3']);
    expect(headBox().checked).toBe(true);
    expect(headBox().indeterminate).toBe(false);

    fireEvent.click(headBox());
    expect([...onSelectionChange.mock.lastCall![0]]).toEqual([]);
    expect(rowBox('p1').checked).toBe(false);
  });

  it('without rows the head checkbox is not checked and selects nothing', () => {
    const onSelectionChange = vi.fn();
    render(<Positions rows={[]} onSelectionChange={onSelectionChange} />);
    expect(headBox().checked).toBe(false);
    fireEvent.click(headBox());
    expect([...onSelectionChange.mock.lastCall![0]]).toEqual([]);
    expect(headBox().checked).toBe(false);
  });

  it('selecting all means the rows now shown', () => {
    const onSelectionChange = vi.fn();
    const { rerender } = render(<Positions onSelectionChange={onSelectionChange} />);
    rerender(<Positions rows={positions.slice(1)} onSelectionChange={onSelectionChange} />);
    fireEvent.click(headBox());
    expect([...onSelectionChange.mock.lastCall![0]]).toEqual(['p2', 'p3']);
  });

  it('controlled: shows the caller selection only', () => {
    const onSelectionChange = vi.fn();
    render(<TwoRows selectionMode="multiple" selectedKeys={new Set(['a'])} onSelectionChange={onSelectionChange} />);
    fireEvent.click(rowBox('b'));
    expect([...onSelectionChange.mock.lastCall![0]]).toEqual(['a', 'b']);
    expect(rowBox('b').checked).toBe(false);
    expect(rowBox('a').checked).toBe(true);
  });

  it('in the single mode draws no checkboxes and marks the rows the caller names', () => {
    render(<TwoRows selectionMode="single" selectedKeys={new Set(['b'])} />);
    expect(screen.queryAllByRole('checkbox')).toEqual([]);
    expect(screen.getByText('B').closest('tr')!.getAttribute('aria-selected')).toBe('true');
    expect(screen.getByText('A').closest('tr')!.getAttribute('aria-selected')).toBe('false');
  });
});

describe('Table sorting', () => {
  it('three clicks on one head report ascending, descending, ascending', () => {
    const reported: SortDescriptor[] = [];
    function Sorted() {
      const [sort, setSort] = useState<SortDescriptor | undefined>();
      return (
        <Table
          aria-label="t"
          sortDescriptor={sort}
          onSortChange={(next) => {
            reported.push(next);
            setSort(next);
          }}
        >
          <Table.Header>
            <Table.Head id="symbol" label="Symbol" allowsSorting />
            <Table.Head id="qty" label="Quantity" allowsSorting tooltip="Shares held" />
          </Table.Header>
        </Table>
      );
    }
    render(<Sorted />);
    const head = screen.getByRole('button', { name: 'Symbol' });
    fireEvent.click(head);
    fireEvent.click(head);
    expect(screen.getByRole('columnheader', { name: 'Symbol' }).getAttribute('aria-sort')).toBe('descending');
    fireEvent.click(head);
    expect(reported.map((r) => r.direction)).toEqual(['ascending', 'descending', 'ascending']);
    expect(screen.getByRole('columnheader', { name: /Quantity/ }).hasAttribute('aria-sort')).toBe(false);
    fireEvent.click(screen.getByRole('button', { name: 'Quantity' }));
    expect(reported.at(-1)).toEqual({ column: 'qty', direction: 'ascending' });
  });
});
