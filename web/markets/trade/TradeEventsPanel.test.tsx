import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { create } from 'zustand';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const toastError = vi.hoisted(() => vi.fn());
vi.mock('../../frame', async (original) => ({ ...(await original<typeof import('../../frame')>()), toastError }));

const { AppStore, TradesTabProvider } = await import('../../frame');
const { TradeEventsPanel, emptyRunLogText } = await import('./TradeEventsPanel');
const { OpenOrdersProvider } = await import('./openOrders');
const { OrderSnapshotStore } = await import('./snapshots');
const { tradeBroker } = await import('./tradeBroker');
const { clearForwardRunServices, provideForwardRunServices } = await import('../forward/forwardRunSlot');
const { keyPairAccount: account, deferred } = await import('./tradeTestKit');

const panel = async () => {
  render(
    <TradesTabProvider>
      <OpenOrdersProvider>
        <TradeEventsPanel />
      </OpenOrdersProvider>
    </TradesTabProvider>,
  );
  await act(async () => {});
  fireEvent.click(screen.getByRole('button', { name: /Trade Manager/ }));
};
const badge = () => screen.getByTestId('trade-manager-badge').textContent;

beforeEach(() => {
  toastError.mockClear();
  OrderSnapshotStore.setState({ openByAccount: {}, historyByPage: {} });
  act(() => AppStore.getState().setAccounts([account]));
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  clearForwardRunServices();
  act(() => AppStore.getState().setAccounts([]));
});

describe('TradeEventsPanel badges', () => {
  it.each([
    ['one of each with a loss', [{ id: 'o' }], [{ symbol: 'A', unrealized_pl: -12.5 }], '1 Position | 1 Order | -$12.50'],
    ['nothing', [], [], '0 Positions | 0 Orders | $0.00'],
    [
      'several with a gain',
      [{ id: '1' }, { id: '2' }, { id: '3' }],
      [{ unrealized_pl: 40 }, { unrealized_pl: '1.2' }],
      '2 Positions | 3 Orders | +$41.20',
    ],
  ])('open view: %s', async (_name, orders, positions, text) => {
    vi.spyOn(tradeBroker, 'fetchOpenOrders').mockResolvedValue({ success: true, orders, positions });
    await panel();
    expect(badge()).toBe(text);
  });

  it('history view: page, more and the closed count', async () => {
    vi.spyOn(tradeBroker, 'fetchOpenOrders').mockResolvedValue({ success: true, orders: [], positions: [] });
    const orders = Array.from({ length: 37 }, (_v, i) => ({ id: `h${i}` }));
    vi.spyOn(tradeBroker, 'fetchOrderHistory').mockResolvedValue({ success: true, orders, has_next: false });
    await panel();
    fireEvent.click(screen.getByRole('tab', { name: 'History' }));
    await act(async () => {});
    expect(badge()).toBe('Page 1 · (37 TRADES CLOSED)');
  });

  it('logs view: the empty text while the slot is empty; clear empties the slot log', async () => {
    vi.spyOn(tradeBroker, 'fetchOpenOrders').mockResolvedValue({ success: true, orders: [], positions: [] });
    await panel();
    fireEvent.click(screen.getByRole('tab', { name: 'Logs' }));
    screen.getByText(emptyRunLogText);
    expect(badge()).toBe('No events');
    expect(screen.getByRole('button', { name: 'Clear forward-run logs' }).hasAttribute('disabled')).toBe(true);
    cleanup();
    const log = create<{ logs: Record<string, unknown>[]; clear(): void }>()((set) => ({
      logs: [{}, {}],
      clear: () => set({ logs: [] }),
    }));
    provideForwardRunServices({ RunEventLogStore: log, ForwardRunLogsPanel: () => <p>log lines</p> });
    await panel();
    fireEvent.click(screen.getByRole('tab', { name: 'Logs' }));
    screen.getByText('log lines');
    expect(badge()).toBe('2 events');
    act(() => fireEvent.click(screen.getByRole('button', { name: 'Clear forward-run logs' })));
    expect(log.getState().logs).toEqual([]);
    expect(badge()).toBe('No events');
  });
});

describe('TradeEventsPanel row actions', () => {
  const openRows = async (orders: object[], positions: object[]) => {
    vi.spyOn(tradeBroker, 'fetchOpenOrders').mockResolvedValue({ success: true, orders, positions });
    vi.spyOn(tradeBroker, 'fetchOrderHistory').mockResolvedValue({ success: true, orders: [] });
    await panel();
    fireEvent.click(screen.getByRole('button', { name: /Pending orders/ }));
    fireEvent.click(screen.getByRole('button', { name: /Open positions/ }));
  };

  it('cancels an order after confirmation: pruned at once, both reloads started, the history silently', async () => {
    await openRows([{ id: 'o1', symbol: 'AAPL' }], []);
    const later = deferred<{ success: boolean; orders: object[] }>();
    vi.mocked(tradeBroker.fetchOpenOrders).mockReturnValueOnce(later.promise);
    const cancel = vi.spyOn(tradeBroker, 'cancelOrder').mockResolvedValue({ success: true });
    fireEvent.click(within(screen.getByRole('table', { name: 'Pending orders' })).getByRole('button', { name: 'Close' }));
    const dialog = screen.getByRole('dialog');
    within(dialog).getByText('Cancel the open order for AAPL? This cannot be undone.');
    await act(async () => fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel order' })));
    expect(cancel).toHaveBeenCalledWith('PKTEST', 's', { orderId: 'o1', account });
    expect(screen.queryByRole('table', { name: 'Pending orders' })).toBeNull();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(tradeBroker.fetchOrderHistory).toHaveBeenCalledWith('PKTEST', 's', { page: 1, limit: 100, account });
    await act(async () => later.resolve({ success: true, orders: [] }));
    expect(toastError).not.toHaveBeenCalled();
  });

  it.each([
    ['an order without id', [{ symbol: 'AAPL' }], [], 'Pending orders', 'Missing order.'],
    ['a position without symbol', [], [{ qty: '1' }], 'Open positions', 'Missing symbol.'],
  ])('%s cannot be acted on; the dialog stays open', async (_name, orders, positions, table, text) => {
    await openRows(orders, positions);
    fireEvent.click(within(screen.getByRole('table', { name: table })).getByRole('button', { name: 'Close' }));
    const dialog = screen.getByRole('dialog');
    await act(async () => fireEvent.click(within(dialog).getAllByRole('button').at(-1)!));
    expect(toastError).toHaveBeenCalledWith(text);
    expect(screen.getByRole('dialog')).toBeTruthy();
  });

  it('closes a whole position through the confirmation with no quantity or percentage', async () => {
    await openRows([], [{ symbol: 'MSFT', qty: '2' }]);
    const close = vi.spyOn(tradeBroker, 'closePosition').mockResolvedValue({ success: false, error: 'market closed' });
    fireEvent.click(within(screen.getByRole('table', { name: 'Open positions' })).getByRole('button', { name: 'Close' }));
    const dialog = screen.getByRole('dialog');
    within(dialog).getByText('Close entire position in MSFT? This submits a market order to flatten.');
    await act(async () => fireEvent.click(within(dialog).getByRole('button', { name: 'Close position' })));
    expect(close).toHaveBeenCalledWith('PKTEST', 's', { symbol: 'MSFT', account });
    expect(toastError).toHaveBeenCalledWith('market closed');
    screen.getByRole('table', { name: 'Open positions' });
  });
});
