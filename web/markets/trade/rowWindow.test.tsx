import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AppStore } from '../../frame';
import { ROW_WINDOW_MIN_ROWS, ROW_WINDOW_OVERSCAN, sameRecordContent, visibleRowRange } from './rowWindow';
import type { BrokerOrder } from './snapshots';
import { PositionsPanel } from './TradePanels';
import { keyPairAccount as account } from './tradeTestKit';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  act(() => AppStore.getState().setAccounts([]));
});

describe('visibleRowRange', () => {
  it.each([
    ['at the top', 1000, 30, 0, 300, 2, { start: 0, end: 12 }],
    ['scrolled into the middle', 1000, 30, -3000, 300, 2, { start: 98, end: 112 }],
    ['the body below the viewport', 1000, 30, 600, 300, 2, { start: 0, end: 0 }],
    ['the body above the viewport', 1000, 30, -40_000, 300, 2, { start: 1000, end: 1000 }],
    ['near the end', 100, 30, -2800, 300, 2, { start: 91, end: 100 }],
    ['no rows', 0, 30, 0, 300, 2, { start: 0, end: 0 }],
  ])('%s', (_name, count, rowHeight, bodyTop, viewportHeight, overscan, range) => {
    expect(visibleRowRange(count, rowHeight, bodyTop, viewportHeight, overscan)).toEqual(range);
  });
});

describe('sameRecordContent', () => {
  it.each([
    ['the same object', { a: 1 }, null, true],
    ['equal fields', { a: 1, b: 'x' }, { b: 'x', a: 1 }, true],
    ['equal nested values', { legs: [{ id: 1 }] }, { legs: [{ id: 1 }] }, true],
    ['a changed field', { a: 1 }, { a: 2 }, false],
    ['a changed nested value', { legs: [{ id: 1 }] }, { legs: [{ id: 2 }] }, false],
    ['an added field', { a: 1 }, { a: 1, b: 2 }, false],
    ['another field left undefined', { a: undefined }, { b: undefined }, false],
    ['null against an object', { a: null }, { a: {} }, false],
  ])('%s', (_name, a, b, same) => {
    expect(sameRecordContent(a, b ?? a)).toBe(same);
  });
});

/** Orders whose symbol is read through a getter, counting the reads a drawing of the row makes. */
function countedOrders(count: number, reads: number[], changed = -1): BrokerOrder[] {
  return Array.from({ length: count }, (_v, i) => {
    const order: BrokerOrder = { id: `o${i}`, side: 'buy', status: i === changed ? 'canceled' : 'new' };
    Object.defineProperty(order, 'symbol', {
      enumerable: true,
      get: () => {
        reads[i] = (reads[i] ?? 0) + 1;
        return 'AAPL';
      },
    });
    return order;
  });
}

function openOrders() {
  const view = render(
    <PositionsPanel orders={countedOrders(3, [])} positions={[]} loading={false} activeAccount={account} />,
  );
  fireEvent.click(screen.getByRole('button', { name: /Pending orders/ }));
  return view;
}

describe('pending orders table', () => {
  it('redraws only the row whose record changed when a reload brings new records', () => {
    const view = openOrders();
    const reads: number[] = [];
    view.rerender(
      <PositionsPanel orders={countedOrders(3, reads, 1)} positions={[]} loading={false} activeAccount={account} />,
    );
    // Comparing reads each field once; drawing the row reads the symbol more often.
    expect(reads[0]).toBeLessThanOrEqual(1);
    expect(reads[2]).toBeLessThanOrEqual(1);
    expect(reads[1]).toBeGreaterThan(1);
    expect(screen.getByRole('table', { name: 'Pending orders' }).textContent).toContain('CANCELED');
  });

  it('the actions of an unchanged row call the newest handlers', () => {
    const view = openOrders();
    const onEditOrder = vi.fn();
    view.rerender(
      <PositionsPanel
        orders={countedOrders(3, [])}
        positions={[]}
        loading={false}
        activeAccount={account}
        onEditOrder={onEditOrder}
      />,
    );
    fireEvent.click(screen.getAllByRole('button', { name: 'Edit' })[2]!);
    expect(onEditOrder).toHaveBeenCalledWith(expect.objectContaining({ id: 'o2' }));
  });

  it('a long table mounts only the rows near the view, with spacers for the rest and shading by place', () => {
    const count = ROW_WINDOW_MIN_ROWS * 3;
    const orders = Array.from({ length: count }, (_v, i) => ({ id: `o${i}`, symbol: `S${i}` }));
    render(<PositionsPanel orders={orders} positions={[]} loading={false} activeAccount={account} />);
    fireEvent.click(screen.getByRole('button', { name: /Pending orders/ }));
    const body = screen.getByRole('table', { name: 'Pending orders' }).querySelector('tbody')!;
    expect(body.getAttribute('data-row-count')).toBe(String(count));
    const rows = [...body.querySelectorAll('tr[data-row-index]')];
    expect(rows.length).toBeGreaterThan(ROW_WINDOW_OVERSCAN);
    expect(rows.length).toBeLessThan(count);
    expect(rows.map((row) => row.getAttribute('data-row-index'))).toEqual(rows.map((_row, i) => String(i)));
    expect(rows.map((row) => row.classList.contains('bg-bg-card'))).toEqual(rows.map((_row, i) => i % 2 === 1));
    const spacer = body.lastElementChild as HTMLElement;
    expect(spacer.getAttribute('aria-hidden')).toBe('true');
    expect(parseFloat(spacer.style.height)).toBeGreaterThan(0);
  });

  it('a short table mounts every row', () => {
    const orders = Array.from({ length: ROW_WINDOW_MIN_ROWS }, (_v, i) => ({ id: `o${i}`, symbol: `S${i}` }));
    render(<PositionsPanel orders={orders} positions={[]} loading={false} activeAccount={account} />);
    fireEvent.click(screen.getByRole('button', { name: /Pending orders/ }));
    const body = screen.getByRole('table', { name: 'Pending orders' }).querySelector('tbody')!;
    expect(body.querySelectorAll('tr[data-row-index]')).toHaveLength(ROW_WINDOW_MIN_ROWS);
    expect(body.querySelectorAll('tr[aria-hidden]')).toHaveLength(0);
  });
});
