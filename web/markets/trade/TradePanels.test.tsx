import { act, cleanup, fireEvent, render, renderHook, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { TradingAccount } from '../../frame';

const toastError = vi.hoisted(() => vi.fn());
vi.mock('../../frame', async (original) => ({ ...(await original<typeof import('../../frame')>()), toastError }));

const { AppStore } = await import('../../frame');
const { OrderHistoryPanel, PositionsPanel } = await import('./TradePanels');
const { useOrderHistory } = await import('./orderHistory');
const { formatRawFieldValue, RawRecordFields, TradeDetailsDialog } = await import('./TradeDetailsDialog');
const { OrderSnapshotStore } = await import('./snapshots');
const { tradeBroker } = await import('./tradeBroker');
const { keyPairAccount: account, deferred } = await import('./tradeTestKit');

const bare = { ...account, apiKey: '', secret: '' } as TradingAccount;

beforeEach(() => {
  toastError.mockClear();
  OrderSnapshotStore.setState({ openByAccount: {}, historyByPage: {} });
  act(() => AppStore.getState().setAccounts([account]));
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  act(() => AppStore.getState().setAccounts([]));
});

describe('PositionsPanel', () => {
  it('marks a position to the live price of its symbol as the stream moves', async () => {
    const { QuoteStore } = await import('../data/marketStores');
    QuoteStore.getState().clear();
    const position = {
      symbol: 'AAPL',
      side: 'long',
      qty: '10',
      avg_entry_price: '100',
      unrealized_pl: '0',
      unrealized_plpc: '0',
    };
    render(<PositionsPanel orders={[]} positions={[position]} loading={false} activeAccount={account} />);
    fireEvent.click(screen.getByRole('button', { name: /Open positions/ }));
    expect(screen.getByTestId('position-pl').textContent).toBe('$0.00');
    act(() => QuoteStore.getState().setLivePrice('AAPL', 110, Date.now() + 1));
    expect(screen.getByTestId('position-pl').textContent).toBe('+$100.00');
    screen.getByText('+10.00%');
    expect(screen.getByTestId('position-pl').getAttribute('title')).toMatch(/^Marked at \$110\.00, price of /);
    QuoteStore.getState().clear();
  });

  it('asks for an account without credentials', () => {
    render(<PositionsPanel orders={[]} positions={[]} loading={false} activeAccount={bare} />);
    screen.getByText('Add an active trading account in Settings to see open orders.');
  });

  it.each([
    ['loading with nothing', true, 'Loading…', null],
    ['loaded with nothing', false, 'No open positions.', 'No open orders.'],
  ])('states: %s', (_name, loading, positionsText, ordersText) => {
    render(<PositionsPanel orders={[]} positions={[]} loading={loading} activeAccount={account} />);
    const positions = screen.getByRole('button', { name: /Open positions/ });
    const orders = screen.getByRole('button', { name: /Pending orders/ });
    expect(positions.getAttribute('aria-expanded')).toBe('false');
    fireEvent.click(positions);
    fireEvent.click(orders);
    screen.getByText(positionsText);
    expect(screen.queryByText('No open orders.') !== null).toBe(ordersText !== null);
  });

  it('draws rows and hands the row record to each action', () => {
    const position = {
      asset_id: 'p1',
      symbol: 'AAPL',
      side: 'long',
      qty: '10',
      unrealized_pl: -12.5,
      unrealized_plpc: 0.015,
      exchange: ' nasdaq ',
    };
    const order = {
      id: 'o1',
      symbol: 'MSFT',
      side: 'buy',
      order_type: 'stop_limit',
      notional: 250,
      qty: 3,
      status: 'Partially Filled',
      time_in_force: 'gtc',
    };
    const calls: string[] = [];
    render(
      <PositionsPanel
        orders={[order]}
        positions={[position]}
        loading={false}
        activeAccount={account}
        onViewPositionDetails={(p) => calls.push(`pd:${p.symbol}`)}
        onEditPosition={(p) => calls.push(`pe:${p.symbol}`)}
        onClosePosition={(p) => calls.push(`pc:${p.symbol}`)}
        onViewOrderDetails={(o) => calls.push(`od:${o.id}`)}
        onEditOrder={(o) => calls.push(`oe:${o.id}`)}
        onCloseOrder={(o) => calls.push(`oc:${o.id}`)}
      />,
    );
    fireEvent.click(screen.getByRole('button', { name: /Open positions/ }));
    fireEvent.click(screen.getByRole('button', { name: /Pending orders/ }));
    const positions = screen.getByRole('table', { name: 'Open positions' });
    within(positions).getByText('-$12.50');
    within(positions).getByText('+1.50%');
    within(positions).getByText('NASDAQ');
    const orders = screen.getByRole('table', { name: 'Pending orders' });
    within(orders).getByText('$250.00');
    within(orders).getByText('STOP LIMIT');
    within(orders).getByText('PARTIALLY FILLED');
    for (const table of [positions, orders]) {
      for (const name of ['Details', 'Edit', 'Close']) fireEvent.click(within(table).getByRole('button', { name }));
    }
    expect(calls).toEqual(['pd:AAPL', 'pe:AAPL', 'pc:AAPL', 'od:o1', 'oe:o1', 'oc:o1']);
  });
});

describe('OrderHistoryPanel', () => {
  const panel = (props: Partial<Parameters<typeof OrderHistoryPanel>[0]>) =>
    render(
      <OrderHistoryPanel
        orders={[]}
        loading={false}
        activeAccount={account}
        page={1}
        totalPages={1}
        onPageChange={() => {}}
        {...props}
      />,
    );

  it.each([
    ['no credentials', { activeAccount: bare }, 'Add an active trading account in Settings to see order history.'],
    ['loading with nothing', { loading: true }, 'Loading history…'],
    ['page 1 empty', {}, 'No closed orders in the recent window.'],
    ['a later page empty', { page: 3, totalPages: 3 }, 'No orders on this page.'],
  ])('%s', (_name, props, text) => {
    panel(props);
    screen.getByText(text);
  });

  it('keeps the pagination on an empty later page and shows the realized P/L', () => {
    const onPageChange = vi.fn();
    panel({ page: 3, totalPages: 3, onPageChange });
    fireEvent.click(screen.getByRole('button', { name: /Previous/ }));
    expect(onPageChange).toHaveBeenCalledWith(2);
    cleanup();
    panel({
      orders: [
        { id: 'h1', symbol: 'AAPL', trade_exit_pl: '5.5' },
        { id: 'h2', symbol: 'AAPL' },
      ],
    });
    const table = screen.getByRole('table', { name: 'Order history' });
    within(table).getByText('+$5.50');
    expect(screen.queryByRole('navigation')).toBeNull();
  });
});

describe('useOrderHistory', () => {
  it.each([
    ['page 1 with a next page', 1, true, 2],
    ['page 2 without a next page', 2, false, 2],
  ])('%s gives its page count', async (_name, page, hasNext, total) => {
    vi.spyOn(tradeBroker, 'fetchOrderHistory').mockResolvedValue({
      success: true,
      orders: [{ id: 'x' }],
      has_next: hasNext,
    });
    const { result } = renderHook(() => useOrderHistory(true));
    await act(async () => result.current.setPage(page));
    expect(tradeBroker.fetchOrderHistory).toHaveBeenLastCalledWith('PKTEST', 's', { page, limit: 100, account });
    expect(result.current.totalPages).toBe(total);
    expect(result.current.orders).toEqual([{ id: 'x' }]);
  });

  it('while disabled sends nothing; its refresh brings page 1 up to date silently', async () => {
    const fetch = vi.spyOn(tradeBroker, 'fetchOrderHistory').mockResolvedValue({ success: false, error: 'boom' });
    const { result } = renderHook(() => useOrderHistory(false));
    await act(async () => {});
    expect(fetch).not.toHaveBeenCalled();
    fetch.mockResolvedValue({ success: true, orders: [{ id: 'h' }] });
    await act(() => result.current.refresh());
    expect(OrderSnapshotStore.getState().historyByPage['acc:a1@1']?.orders).toEqual([{ id: 'h' }]);
    expect(result.current.loading).toBe(false);
    expect(result.current.orders).toEqual([]);
    expect(toastError).not.toHaveBeenCalled();
  });

  it('a failed load toasts and keeps the cached page', async () => {
    OrderSnapshotStore.getState().setHistoryPageSnapshot('acc:a1', 1, [{ id: 'cached' }], false, false);
    vi.spyOn(tradeBroker, 'fetchOrderHistory').mockResolvedValue({ success: false });
    const { result } = renderHook(() => useOrderHistory(true));
    await act(async () => {});
    expect(toastError).toHaveBeenCalledWith('Could not load order history.');
    expect(result.current.orders).toEqual([{ id: 'cached' }]);
  });
});

describe('RawRecordFields', () => {
  it.each([
    ['null', null, '—'],
    ['a boolean', false, 'false'],
    ['an object', { a: 1 }, '{\n  "a": 1\n}'],
    ['a number', 3, '3'],
  ])('formatRawFieldValue of %s', (_name, value, text) => expect(formatRawFieldValue(value)).toBe(text));

  it('draws outside text as text only, keys sorted; an empty record shows "No data."', () => {
    const view = render(<RawRecordFields record={{ zeta: '<img src=x onerror=alert(1)>', alpha: true }} />);
    expect(view.container.querySelector('img')).toBeNull();
    expect([...view.container.querySelectorAll('dt')].map((dt) => dt.textContent)).toEqual(['alpha', 'zeta']);
    cleanup();
    render(<RawRecordFields record={{}} />);
    screen.getByText('No data.');
  });
});

describe('TradeDetailsDialog', () => {
  it('an order without id shows its row and loads nothing', () => {
    const get = vi.spyOn(tradeBroker, 'getOrder');
    render(
      <TradeDetailsDialog
        open
        onClose={() => {}}
        target={{ type: 'order', order: { symbol: 'ROWONLY' } }}
        activeAccount={account}
      />,
    );
    screen.getByText('ROWONLY');
    expect(get).not.toHaveBeenCalled();
  });

  it('keeps only the answer of its newest target', async () => {
    const first = deferred<{ success: boolean; order: object }>();
    const second = deferred<{ success: boolean; order: object }>();
    vi.spyOn(tradeBroker, 'getOrder').mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise);
    const props = { open: true, onClose: () => {}, activeAccount: account };
    const view = render(<TradeDetailsDialog {...props} target={{ type: 'order', order: { id: 'o1' } }} />);
    screen.getByText('Loading latest order from Alpaca…');
    view.rerender(<TradeDetailsDialog {...props} target={{ type: 'order', order: { id: 'o2' } }} />);
    await act(async () => second.resolve({ success: true, order: { id: 'o2', note: 'SECOND' } }));
    await act(async () => first.resolve({ success: true, order: { id: 'o1', note: 'FIRST' } }));
    screen.getByText('SECOND');
    expect(screen.queryByText('FIRST')).toBeNull();
    expect(toastError).not.toHaveBeenCalled();
  });

  it('a failed load toasts and keeps the row with its note', async () => {
    vi.spyOn(tradeBroker, 'getOrder').mockResolvedValue({ success: false, error: '' });
    render(
      <TradeDetailsDialog
        open
        onClose={() => {}}
        target={{ type: 'order', order: { id: 'o1', symbol: 'ROW' } }}
        activeAccount={account}
      />,
    );
    await act(async () => {});
    expect(toastError).toHaveBeenCalledWith('Could not load order.');
    screen.getByText('Showing row data below when available.');
    screen.getByText('ROW');
  });
});
