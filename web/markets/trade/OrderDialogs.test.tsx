import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const toastError = vi.hoisted(() => vi.fn());
vi.mock('../../frame', async (original) => ({ ...(await original<typeof import('../../frame')>()), toastError }));

const { ClosePositionModal, EditOrderModal } = await import('./OrderDialogs');
const { buildCloseFields, buildReplaceFields, editTimeInForceOptions, normalizedOrderType, replaceFormFromOrder } =
  await import('./orderEdits');
const { tradeBroker } = await import('./tradeBroker');
const { keyPairAccount: account } = await import('./tradeTestKit');

beforeEach(() => toastError.mockClear());
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const form = {
  qty: '',
  timeInForce: 'day',
  limitPrice: '',
  stopPrice: '',
  trail: '',
  clientOrderId: 'c1',
  loadedClientOrderId: 'c1',
};

describe('buildReplaceFields', () => {
  const whole = 'Replace quantity must be a whole number for this broker API (fractional not supported on replace here).';
  it.each([
    ['empty quantity sends no qty', {}, { fields: { time_in_force: 'day' } }],
    ['a whole quantity', { qty: ' 5 ' }, { fields: { qty: 5, time_in_force: 'day' } }],
    ['1.5 is refused', { qty: '1.5' }, { error: whole }],
    ['0 is refused', { qty: '0' }, { error: 'Enter a valid quantity.' }],
    ['abc is refused', { qty: 'abc' }, { error: 'Enter a valid quantity.' }],
    [
      'prices as numbers',
      { limitPrice: '1,200.5', stopPrice: '3', trail: '2' },
      { fields: { time_in_force: 'day', limit_price: 1200.5, stop_price: 3, trail: 2 } },
    ],
    ['a bad limit', { limitPrice: '0' }, { error: 'Enter a valid limit price or clear the field.' }],
    ['a bad stop', { stopPrice: 'x' }, { error: 'Enter a valid stop price or clear the field.' }],
    ['a bad trail', { trail: '-1' }, { error: 'Enter a valid trail value or clear the field.' }],
    ['a client id changed only by blanks is not sent', { clientOrderId: ' c1 ' }, { fields: { time_in_force: 'day' } }],
    [
      'a changed client id is sent trimmed',
      { clientOrderId: ' c2 ' },
      { fields: { time_in_force: 'day', client_order_id: 'c2' } },
    ],
  ])('%s', (_name, over, result) => {
    expect(buildReplaceFields({ ...form, ...over })).toEqual(result);
  });
});

describe('buildCloseFields', () => {
  it.each([
    ['full sends neither field', 'full', '', '', { fields: {} }],
    ['qty sends the trimmed text unchecked', 'qty', ' abc ', '', { fields: { qty: 'abc' } }],
    ['qty empty', 'qty', ' ', '', { error: 'Enter a quantity to close.' }],
    ['percent 0.5', 'percent', '', '0.5', { fields: { percentage: '0.5' } }],
    ['percent 100', 'percent', '', '100', { fields: { percentage: '100' } }],
    ['percent 0', 'percent', '', '0', { error: 'Percentage must be between 0 and 100.' }],
    ['percent 150', 'percent', '', '150', { error: 'Percentage must be between 0 and 100.' }],
    ['percent abc', 'percent', '', 'abc', { error: 'Percentage must be between 0 and 100.' }],
    ['percent empty', 'percent', '', '', { error: 'Enter a percentage (1–100).' }],
  ] as const)('%s', (_name, mode, qty, pct, result) => {
    expect(buildCloseFields(mode, qty, pct)).toEqual(result);
  });
});

describe('edit helpers', () => {
  it.each([
    [{ order_type: 'Stop-Limit' }, 'stop_limit'],
    [{ type: 'LIMIT' }, 'limit'],
    [{}, ''],
  ])('normalizedOrderType(%j)', (order, type) => expect(normalizedOrderType(order)).toBe(type));

  it('crypto pairs offer only GTC and IOC', () => {
    expect(editTimeInForceOptions('BTC/USD').map((o) => o.key)).toEqual(['gtc', 'ioc']);
    expect(editTimeInForceOptions('AAPL')).toHaveLength(6);
  });

  it('a loaded notional order leaves the quantity empty; the dollar trail is not filled in', () => {
    expect(
      replaceFormFromOrder({ notional: '250', qty: null, time_in_force: 'GTC', trail_price: '2' }, 'day'),
    ).toMatchObject({
      qty: '',
      timeInForce: 'gtc',
      trail: '',
    });
  });
});

const openOrder = { id: 'o1', symbol: 'AAPL', status: 'new', order_type: 'limit' };

describe('EditOrderModal', () => {
  it('saving untouched sends the loaded values and the time in force, then awaits onSuccess and closes', async () => {
    vi.spyOn(tradeBroker, 'getOrder').mockResolvedValue({
      success: true,
      order: { ...openOrder, qty: '10', limit_price: '99.5', time_in_force: 'gtc', client_order_id: 'c1' },
    });
    const replace = vi.spyOn(tradeBroker, 'replaceOrder').mockResolvedValue({ success: true });
    const steps: string[] = [];
    render(
      <EditOrderModal
        open
        order={openOrder}
        activeAccount={account}
        onClose={() => steps.push('close')}
        onSuccess={async () => steps.push('success')}
      />,
    );
    await act(async () => {});
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Save changes' })));
    expect(replace).toHaveBeenCalledWith('PKTEST', 's', {
      orderId: 'o1',
      account,
      qty: 10,
      time_in_force: 'gtc',
      limit_price: 99.5,
    });
    expect(steps).toEqual(['success', 'close']);
  });

  it('an accepted order cannot be replaced but can be cancelled after the built-in confirm', async () => {
    vi.spyOn(tradeBroker, 'getOrder').mockResolvedValue({ success: true, order: { ...openOrder, status: 'accepted' } });
    const cancel = vi.spyOn(tradeBroker, 'cancelOrder').mockResolvedValue({ success: true });
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(false);
    render(<EditOrderModal open order={openOrder} activeAccount={account} onClose={() => {}} />);
    await act(async () => {});
    expect(screen.getByRole('button', { name: 'Save changes' }).hasAttribute('disabled')).toBe(true);
    screen.getByText(/Alpaca does not allow replacing an order in status "accepted"/);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Cancel order' })));
    expect(confirm).toHaveBeenCalledWith('Cancel this order? This cannot be undone.');
    expect(cancel).not.toHaveBeenCalled();
    confirm.mockReturnValue(true);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Cancel order' })));
    expect(cancel).toHaveBeenCalledWith('PKTEST', 's', { orderId: 'o1', account });
  });

  it('a failed load disables both actions and says so', async () => {
    vi.spyOn(tradeBroker, 'getOrder').mockResolvedValue({ success: false, error: 'gone' });
    render(<EditOrderModal open order={openOrder} activeAccount={account} onClose={() => {}} />);
    await act(async () => {});
    screen.getByText('Could not load order details.');
    expect(toastError).toHaveBeenCalledWith('gone');
    for (const name of ['Save changes', 'Cancel order'])
      expect(screen.getByRole('button', { name }).hasAttribute('disabled')).toBe(true);
  });

  it('a crypto order loaded with DAY shows GTC', async () => {
    vi.spyOn(tradeBroker, 'getOrder').mockResolvedValue({
      success: true,
      order: { ...openOrder, symbol: 'BTC/USD', time_in_force: 'day' },
    });
    render(<EditOrderModal open order={{ ...openOrder, symbol: 'BTC/USD' }} activeAccount={account} onClose={() => {}} />);
    await act(async () => {});
    expect((screen.getByLabelText('Time in force') as HTMLSelectElement).value).toBe('gtc');
  });
});

describe('ClosePositionModal', () => {
  const position = { symbol: 'AAPL', side: 'long', qty: '10' };
  it.each([
    ['by quantity', 'Close by quantity', 'Quantity to close', '4', { qty: '4' }],
    ['by percentage', 'Close by percentage of position', 'Percent to close (%)', '50', { percentage: '50' }],
  ])('closes %s', async (_name, radio, field, value, fields) => {
    const close = vi.spyOn(tradeBroker, 'closePosition').mockResolvedValue({ success: true });
    render(<ClosePositionModal open position={position} activeAccount={account} onClose={() => {}} />);
    fireEvent.click(screen.getByLabelText(radio));
    fireEvent.change(screen.getByLabelText(field), { target: { value } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Submit close' })));
    expect(close).toHaveBeenCalledWith('PKTEST', 's', { symbol: 'AAPL', account, ...fields });
  });

  it('a percentage out of range is refused in the form; a broker failure is a toast', async () => {
    const close = vi.spyOn(tradeBroker, 'closePosition').mockResolvedValue({ success: false });
    render(<ClosePositionModal open position={position} activeAccount={account} onClose={() => {}} />);
    fireEvent.click(screen.getByLabelText('Close by percentage of position'));
    fireEvent.change(screen.getByLabelText('Percent to close (%)'), { target: { value: '150' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Submit close' })));
    screen.getByText('Percentage must be between 0 and 100.');
    expect(close).not.toHaveBeenCalled();
    fireEvent.click(screen.getByLabelText('Close entire position'));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Submit close' })));
    expect(close).toHaveBeenCalledWith('PKTEST', 's', { symbol: 'AAPL', account });
    expect(toastError).toHaveBeenCalledWith('Close failed.');
  });
});
