import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { messageOf, refusals, typeKeyByKey } from '../../frame/ui/form/testing/numberInputTestKit';

const toastError = vi.hoisted(() => vi.fn());
vi.mock('../../frame', async (original) => ({ ...(await original<typeof import('../../frame')>()), toastError }));

const { ClosePositionModal, EditOrderModal } = await import('./OrderDialogs');
const {
  buildCloseFields,
  buildReplaceFields,
  editTimeInForceOptions,
  normalizedOrderType,
  replaceFormFromOrder,
  replacePriceFieldsOf,
} = await import('./orderEdits');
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

const replaceWhole =
  'Replace quantity must be a whole number for this broker API (fractional not supported on replace here).';
const allPrices = { limit: true, stop: true, trail: true };
const commaText = refusals.comma;
const exponentText = refusals.exponent;
const centsText = 'Equity prices of $1 or more take at most 2 decimals ($0.01 steps).';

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
    ['a limit with a comma for decimals', { limitPrice: '99,50' }, { error: commaText, field: 'limitPrice' }],
    ['a limit finer than cents', { limitPrice: '99.505' }, { error: centsText, field: 'limitPrice' }],
    ['a quantity in exponent form', { qty: '1e3' }, { error: exponentText, field: 'qty' }],
  ])('%s', (_name, over, result) => {
    expect(buildReplaceFields({ ...form, ...over }, allPrices)).toMatchObject(result);
  });

  const loaded = { ...form, qty: '10', limitPrice: '99.5', stopPrice: '97.25', trail: '2' };
  it.each([
    ['market', { qty: 10 }],
    ['limit', { qty: 10, limit_price: 99.5 }],
    ['stop', { qty: 10, stop_price: 97.25 }],
    ['stop_limit', { qty: 10, limit_price: 99.5, stop_price: 97.25 }],
    ['trailing_stop', { qty: 10, trail: 2 }],
  ])('a %s order sends only its own fields', (type, sent) => {
    expect(buildReplaceFields(loaded, replacePriceFieldsOf(type, null))).toEqual({
      fields: { time_in_force: 'day', ...sent },
    });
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

describe('EditOrderModal: what is typed is what is sent', () => {
  const limitOrder = { ...openOrder, qty: '10', limit_price: '99.5', time_in_force: 'day' };
  type Row = [field: 'Quantity (integer)' | 'Limit price', typed: string, sent: Record<string, number> | string];
  it.each<Row>([
    ['Quantity (integer)', '0.01', replaceWhole],
    ['Quantity (integer)', '1.05', replaceWhole],
    ['Quantity (integer)', '-5', 'Enter a valid quantity.'],
    ['Quantity (integer)', '1e3', refusals.exponent],
    ['Quantity (integer)', '101,25', refusals.comma],
    ['Quantity (integer)', '1,234', { qty: 1234 }],
    ['Quantity (integer)', '1O1', 'Enter a valid quantity.'],
    ['Quantity (integer)', '0', 'Enter a valid quantity.'],
    ['Quantity (integer)', '', { limit_price: 99.5 }],
    ['Quantity (integer)', '1e20', refusals.exponent],
    ['Quantity (integer)', '\u0661\u0662', { qty: 12 }],
    ['Limit price', '101.25', { limit_price: 101.25 }],
    ['Limit price', '101,25', refusals.comma],
    ['Limit price', '1,234.50', { limit_price: 1234.5 }],
    ['Limit price', '1O1.25', 'Enter a valid limit price or clear the field.'],
    ['Limit price', '101.255', 'Equity prices of $1 or more take at most 2 decimals ($0.01 steps).'],
    ['Limit price', '0', 'Enter a valid limit price or clear the field.'],
  ])('%s typed %j', async (field, typed, sent) => {
    vi.spyOn(tradeBroker, 'getOrder').mockResolvedValue({ success: true, order: limitOrder });
    const replace = vi.spyOn(tradeBroker, 'replaceOrder').mockResolvedValue({ success: true });
    render(<EditOrderModal open order={openOrder} activeAccount={account} onClose={() => {}} />);
    await act(async () => {});
    const input = screen.getByLabelText(field) as HTMLInputElement;
    typeKeyByKey(input, typed);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Save changes' })));
    expect(input.value).toBe(typed);
    if (typeof sent === 'string') {
      expect(replace).not.toHaveBeenCalled();
      expect(messageOf(input)).toBe(sent);
    } else {
      expect(replace).toHaveBeenCalledTimes(1);
      expect(replace.mock.calls[0]?.[2]).toMatchObject(sent);
      if (!('qty' in sent) && field === 'Quantity (integer)') expect(replace.mock.calls[0]?.[2]).not.toHaveProperty('qty');
    }
  });

  it('a trailing stop sends its trail, never the stop price the broker computed', async () => {
    const trailing = { ...openOrder, order_type: 'trailing_stop', qty: '5', stop_price: '97.12', trail_percent: '2' };
    vi.spyOn(tradeBroker, 'getOrder').mockResolvedValue({ success: true, order: trailing });
    const replace = vi.spyOn(tradeBroker, 'replaceOrder').mockResolvedValue({ success: true });
    render(<EditOrderModal open order={openOrder} activeAccount={account} onClose={() => {}} />);
    await act(async () => {});
    typeKeyByKey(screen.getByLabelText('Trail (percent or amount per API)') as HTMLInputElement, '2.5');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Save changes' })));
    expect(replace).toHaveBeenCalledWith('PKTEST', 's', {
      orderId: 'o1',
      account,
      qty: 5,
      time_in_force: 'day',
      trail: 2.5,
    });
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
