import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { TradingAccount } from '../../frame';
import { messageOf, refusals, typeKeyByKey } from '../../frame/ui/form/testing/numberInputTestKit';
import type { ChartTab } from '../tabs/chartTabModel';
import { ChartTabStore } from '../tabs/chartTabStore';

const toastError = vi.hoisted(() => vi.fn());
vi.mock('../../frame', async (original) => ({ ...(await original<typeof import('../../frame')>()), toastError }));

const { AppStore } = await import('../../frame');
const { OrderTicket } = await import('./OrderTicket');
const { OpenOrdersProvider } = await import('./openOrders');
const { tradeBroker } = await import('./tradeBroker');
const { keyPairAccount: keyAccount } = await import('./tradeTestKit');

const tab = (asset: string): ChartTab =>
  ({ tabId: 't1', asset, timeframe: 'D1', indicators: [], orvantelixAlgos: [] }) as unknown as ChartTab;

function setUp(asset: string, accounts: TradingAccount[] = [keyAccount]) {
  act(() => {
    AppStore.getState().setAccounts(accounts);
    ChartTabStore.getState().setChartTabs([tab(asset)]);
    ChartTabStore.getState().setActiveChartTabId('t1');
  });
}

const ticket = () =>
  render(
    <OpenOrdersProvider>
      <OrderTicket />
    </OpenOrdersProvider>,
  );

beforeEach(() => {
  toastError.mockClear();
  vi.spyOn(tradeBroker, 'fetchOpenOrders').mockResolvedValue({ success: true, orders: [], positions: [] });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  act(() => {
    AppStore.getState().setAccounts([]);
    ChartTabStore.getState().setChartTabs([]);
  });
});

const submitButton = () => screen.getByRole('button', { name: /^(Buy|Sell) / });

describe('OrderTicket', () => {
  it('without an account reports it first, even without a ticker, and sends nothing', async () => {
    setUp('Chart', [{ ...keyAccount, apiKey: '' }]);
    const place = vi.spyOn(tradeBroker, 'placeOrder');
    ticket();
    expect(submitButton().textContent).toBe('Buy —');
    await act(async () => fireEvent.click(submitButton()));
    screen.getByText('Add an active trading account with Alpaca API keys or Alpaca sign-in in Settings.');
    expect(place).not.toHaveBeenCalled();
    expect(toastError).not.toHaveBeenCalled();
  });

  it('without a ticker asks for one', async () => {
    setUp('Chart 3');
    ticket();
    await act(async () => fireEvent.click(submitButton()));
    expect(screen.getByRole('alert').textContent).toBe('Select a ticker on the chart before placing an order.');
  });

  it('sends one market order with the key pair, then shows success and refreshes the open orders', async () => {
    setUp('aapl');
    let finish!: (v: { success: boolean }) => void;
    const place = vi.spyOn(tradeBroker, 'placeOrder').mockReturnValue(new Promise((r) => (finish = r)));
    ticket();
    await act(async () => {});
    const refreshes = vi.mocked(tradeBroker.fetchOpenOrders).mock.calls.length;
    const form = screen.getByRole('form', { name: 'Order ticket' });
    // A click and Enter in the same frame: one order.
    await act(async () => {
      fireEvent.click(submitButton());
      fireEvent.submit(form);
    });
    expect(place).toHaveBeenCalledTimes(1);
    expect(place).toHaveBeenCalledWith('PKTEST', 's', {
      symbol: 'AAPL',
      side: 'buy',
      order_type: 'market',
      time_in_force: 'day',
      qty: 100,
      account: keyAccount,
    });
    await act(async () => finish({ success: true }));
    screen.getByText('Buy order placed successfully.');
    expect(vi.mocked(tradeBroker.fetchOpenOrders).mock.calls.length).toBe(refreshes + 1);
  });

  it.each([
    ['a rejection with its text', { success: false, error: 'insufficient buying power' }, 'insufficient buying power'],
    ['a rejection without text', { success: false }, 'Order was rejected.'],
  ])('%s is a toast', async (_name, answer, text) => {
    setUp('AAPL');
    vi.spyOn(tradeBroker, 'placeOrder').mockResolvedValue(answer);
    ticket();
    await act(async () => fireEvent.click(submitButton()));
    expect(toastError).toHaveBeenCalledWith(text);
  });

  it('a thrown error is the toast "Failed to submit order." when its text is technical', async () => {
    setUp('AAPL');
    vi.spyOn(tradeBroker, 'placeOrder').mockRejectedValue(new Error('Traceback (most recent call last)'));
    ticket();
    await act(async () => fireEvent.click(submitButton()));
    expect(toastError).toHaveBeenCalledWith('Failed to submit order.');
  });

  it('an OAuth account sends the token and its paper flag; no token is a toast', async () => {
    const oauth = { ...keyAccount, apiKey: '', secret: '', alpaca_auth: 'oauth', zv_oauth_link_id: 'L' } as TradingAccount;
    setUp('AAPL', [oauth]);
    vi.spyOn(tradeBroker, 'fetchOpenOrdersOAuth').mockResolvedValue({ success: true });
    const token = vi.spyOn(tradeBroker, 'getOAuthBrokerToken').mockResolvedValue({ oauthToken: 'tok', oauthPaper: true });
    const place = vi.spyOn(tradeBroker, 'placeOrderOAuth').mockResolvedValue({ success: true });
    ticket();
    await act(async () => fireEvent.click(submitButton()));
    expect(place).toHaveBeenCalledWith('tok', expect.objectContaining({ symbol: 'AAPL', paper: true }));
    token.mockResolvedValue(undefined);
    await act(async () => fireEvent.click(submitButton()));
    expect(toastError).toHaveBeenCalledWith('Could not get OAuth broker token.');
  });

  it('a crypto pair resets the lists and the sizes and offers its presets', async () => {
    setUp('AAPL');
    ticket();
    fireEvent.click(screen.getByRole('button', { name: 'Order type' }));
    fireEvent.click(screen.getByText('Trailing stop'));
    act(() => ChartTabStore.getState().setChartTabs([tab('BTC/USD')]));
    expect(screen.getByRole('button', { name: 'Order type' }).textContent).toContain('Market Price');
    expect(screen.getByRole('button', { name: 'Time in force' }).textContent).toContain('GTC');
    expect((screen.getByLabelText('Quantity') as HTMLInputElement).value).toBe('0.01');
    screen.getByRole('button', { name: 'Units' });
    for (const preset of ['0.001', '0.1', '1']) screen.getByRole('button', { name: preset });
  });

  it('shows the estimate of a limit order: value, fees and total', async () => {
    setUp('AAPL');
    ticket();
    fireEvent.click(screen.getByRole('button', { name: 'Order type' }));
    fireEvent.click(screen.getByText('Limit'));
    fireEvent.change(screen.getByLabelText('Quantity'), { target: { value: '10' } });
    fireEvent.change(screen.getByLabelText('Limit price'), { target: { value: '5' } });
    const estimate = screen.getByTestId('order-estimate').textContent ?? '';
    expect(estimate).toContain('Est. order value$50.00');
    expect(estimate).toContain('Est. fees$0.00');
    expect(estimate).toContain('Est. total$50.00');
  });
});

describe('OrderTicket: live prices', () => {
  it('prices the estimate from the live quote of the chart symbol as it moves', async () => {
    const { QuoteStore } = await import('../data/marketStores');
    QuoteStore.getState().clear();
    setUp('AAPL');
    ticket();
    act(() => QuoteStore.getState().setLivePrice('AAPL', 10, Date.now()));
    expect(screen.getByTestId('order-estimate').textContent).toContain('Est. order value$1,000.00');
    act(() => QuoteStore.getState().setLivePrice('AAPL', 11.5, Date.now()));
    expect(screen.getByTestId('order-estimate').textContent).toContain('Est. order value$1,150.00');
    QuoteStore.getState().clear();
  });
});

describe('OrderTicket: what is typed is what is sent', () => {
  type Row = [
    asset: string,
    field: 'Quantity' | 'Amount' | 'Limit price',
    typed: string,
    sent: Record<string, number> | string,
  ];
  it.each<Row>([
    ['AAPL', 'Quantity', '0.01', { qty: 0.01 }],
    ['AAPL', 'Quantity', '1.05', { qty: 1.05 }],
    ['AAPL', 'Quantity', '-5', 'Enter a quantity greater than zero.'],
    ['AAPL', 'Quantity', '1e3', refusals.exponent],
    ['AAPL', 'Quantity', '101,25', refusals.comma],
    ['AAPL', 'Quantity', '1,234.50', { qty: 1234.5 }],
    ['AAPL', 'Quantity', '1O1.25', refusals.notNumber],
    ['AAPL', 'Quantity', '0', 'Enter a quantity greater than zero.'],
    ['AAPL', 'Quantity', '', 'Enter a quantity greater than zero.'],
    ['AAPL', 'Quantity', '1e20', refusals.exponent],
    ['AAPL', 'Quantity', '\u0661\u0662', { qty: 12 }],
    ['BTC/USD', 'Quantity', '0.01', { qty: 0.01 }],
    ['BTC/USD', 'Quantity', '0.0000000001', 'At most 9 decimals.'],
    ['AAPL', 'Amount', '10.05', { notional: 10.05 }],
    ['AAPL', 'Amount', '10.005', 'Amounts take at most 2 decimals (cents).'],
    ['AAPL', 'Limit price', '101.25', { limit_price: 101.25 }],
    ['AAPL', 'Limit price', '101,25', refusals.comma],
    ['AAPL', 'Limit price', '1,234.50', { limit_price: 1234.5 }],
    ['AAPL', 'Limit price', '101.255', 'Equity prices of $1 or more take at most 2 decimals ($0.01 steps).'],
    ['AAPL', 'Limit price', '0', 'Enter a valid limit price.'],
    ['AAPL', 'Limit price', '1e3', refusals.exponent],
    ['AAPL', 'Limit price', '1O1.25', 'Enter a valid limit price.'],
    ['BTC/USD', 'Limit price', '30000.125', { limit_price: 30000.125 }],
  ])('%s %s typed %j', async (asset, field, typed, sent) => {
    setUp(asset);
    const place = vi.spyOn(tradeBroker, 'placeOrder').mockResolvedValue({ success: true });
    ticket();
    if (field === 'Amount') fireEvent.click(screen.getByRole('button', { name: 'Amount' }));
    if (field === 'Limit price') {
      fireEvent.click(screen.getByRole('button', { name: 'Order type' }));
      fireEvent.click(screen.getByText('Limit'));
    }
    const input = screen.getByLabelText(field) as HTMLInputElement;
    typeKeyByKey(input, typed);
    await act(async () => fireEvent.click(submitButton()));
    expect(input.value).toBe(typed);
    if (typeof sent === 'string') {
      expect(place).not.toHaveBeenCalled();
      expect(messageOf(input)).toBe(sent);
      expect(input.getAttribute('aria-invalid')).toBe('true');
    } else {
      expect(place).toHaveBeenCalledTimes(1);
      expect(place.mock.calls[0]?.[2]).toMatchObject(sent);
      expect(place.mock.calls[0]?.[2]).not.toHaveProperty('notional' in sent ? 'qty' : 'notional');
    }
  });

  it('shows what will be sent before the order goes out, and a refusal once the field is left', () => {
    setUp('BTC/USD');
    ticket();
    const input = screen.getByLabelText('Quantity') as HTMLInputElement;
    typeKeyByKey(input, '0.05');
    expect(screen.getByTestId('order-sends').textContent).toBe('0.05 units');
    typeKeyByKey(input, '0,05');
    expect(screen.getByTestId('order-sends').textContent).toBe('—');
    expect(messageOf(input)).toBe(null);
    fireEvent.blur(input);
    expect(messageOf(input)).toBe(refusals.comma);
    fireEvent.change(input, { target: { value: '0.05' } });
    expect(messageOf(input)).toBe(null);
  });
});
