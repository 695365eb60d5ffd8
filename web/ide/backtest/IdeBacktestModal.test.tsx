import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AppStore, type TradingAccount } from '../../frame';
import { NO_GRID_POINTS_TEXT } from '../optimisation';
import { BACKTEST_FORM_STORAGE_KEY } from './backtestForm';

vi.mock('../../frame', async (original) => ({
  ...(await original<typeof import('../../frame')>()),
  loadSymbolCatalog: vi.fn(async () => undefined),
}));
vi.mock('../../markets', () => ({
  activeTradingAccount: (accounts: TradingAccount[]) => accounts.find((account) => account.torvane_active === true),
  useSymbolList: () => ({
    symbols: [
      { symbol: 'btc/usd', name: 'Bitcoin' },
      { symbol: '', name: 'No symbol' },
    ],
    loading: false,
    error: null,
    refresh: async () => undefined,
  }),
}));

const { default: IdeBacktestModal } = await import('./IdeBacktestModal');

const code = ['from orvantelix.inputs import params', 'a = params.FAST', 'b = params.FLAG'].join('\n');
const account = { id: 'a', apiKey: 'PKKEY', secret: 'shh', torvane_active: true } as TradingAccount;

function renderModal() {
  const onClose = vi.fn();
  const onSubmitValidated = vi.fn();
  const view = render(<IdeBacktestModal open onClose={onClose} onSubmitValidated={onSubmitValidated} editorCode={code} />);
  return { onClose, onSubmitValidated, view };
}

const dialog = () => screen.getByRole('dialog', { name: 'Run backtest' });
const press = (name: string) => fireEvent.click(within(dialog()).getByRole('button', { name }));

/** Chooses an option of the select whose accessible name starts with `label`. */
function choose(label: string, option: string) {
  fireEvent.click(within(dialog()).getByRole('button', { name: new RegExp(`^${label}`) }));
  fireEvent.click(screen.getByRole('option', { name: option }));
}

beforeEach(() => {
  localStorage.clear();
  AppStore.setState({ accounts: [account], user: { token: 'session' } as never });
});
afterEach(() => cleanup());

// Role queries over the whole dialog are slow in the DOM emulation of a busy machine.
describe('IdeBacktestModal', { timeout: 60_000 }, () => {
  it('opens on the Script tab; a type switched to bool reads True, and back to int empties the value', () => {
    renderModal();
    expect(within(dialog()).getByRole('tab', { name: 'Script' }).getAttribute('aria-selected')).toBe('true');
    fireEvent.change(within(dialog()).getByLabelText('Value of FAST'), { target: { value: '12' } });
    choose('Type of FAST', 'bool');
    expect(within(dialog()).getByRole('button', { name: /^Value of FAST/ }).textContent).toBe('True');
    choose('Type of FAST', 'int');
    expect((within(dialog()).getByLabelText('Value of FAST') as HTMLInputElement).value).toBe('');
  });

  it('Cancel stores nothing; Continue checks the parameters, then submits the single run and keeps the form', () => {
    const { onClose, onSubmitValidated } = renderModal();
    press('Cancel');
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(localStorage.getItem(BACKTEST_FORM_STORAGE_KEY)).toBeNull();

    press('Continue');
    expect(within(dialog()).getAllByText('Value is required.')).toHaveLength(2);
    expect(onSubmitValidated).not.toHaveBeenCalled();
    fireEvent.change(within(dialog()).getByLabelText('Value of FAST'), { target: { value: ' 7 ' } });
    choose('Type of FLAG', 'bool');
    expect(within(dialog()).queryAllByText('Value is required.')).toHaveLength(0);

    // The broker list of the chosen class; another class by hand clears the chosen symbols.
    fireEvent.click(within(dialog()).getByRole('tab', { name: 'Symbol & data' }));
    choose('Asset class', 'Crypto');
    fireEvent.click(within(dialog()).getByRole('combobox', { name: /^Symbols/ }));
    expect(screen.getAllByRole('option').map((option) => option.textContent)).toEqual(['btc/usdBitcoin']);
    fireEvent.click(screen.getByRole('option', { name: /btc\/usd/ }));
    press('Continue');

    expect(onSubmitValidated).toHaveBeenCalledTimes(1);
    const [submission] = onSubmitValidated.mock.calls[0]!;
    expect(submission).toMatchObject({
      type: 'single',
      payload: {
        symbol: ['BTC/USD'],
        ohlcv: { alpaca: { asset_type: 'crypto', api_key: 'PKKEY' } },
        inputs: [
          { name: 'FAST', type: 'int', value: '7' },
          { name: 'FLAG', type: 'bool', value: 'true' },
        ],
      },
    });
    expect(onClose).toHaveBeenCalledTimes(2);
    const stored = JSON.parse(localStorage.getItem(BACKTEST_FORM_STORAGE_KEY)!) as Record<string, unknown>;
    expect(stored).toMatchObject({ symbols: ['BTC/USD'], assetType: 'crypto' });
    expect(JSON.stringify(stored)).not.toMatch(/PKKEY|shh|session/);
  });
  it('the search switch shows step and max; a refusal shows under the settings, a mode change clears it', () => {
    const { onSubmitValidated } = renderModal();
    fireEvent.click(within(dialog()).getByRole('checkbox', { name: /^Optimize script parameters/ }));
    expect(within(dialog()).getByLabelText('Value of FAST').getAttribute('placeholder')).toBe('Start');
    choose('Type of FLAG', 'bool');
    expect(within(dialog()).getByText('true / false')).toBeTruthy();
    fireEvent.change(within(dialog()).getByLabelText('Value of FAST'), { target: { value: '5' } });
    fireEvent.change(within(dialog()).getByLabelText('Step of FAST'), { target: { value: '1' } });
    fireEvent.change(within(dialog()).getByLabelText('Max of FAST'), { target: { value: '1' } });
    fireEvent.click(within(dialog()).getByRole('tab', { name: 'Symbol & data' }));
    press('Continue');
    expect(
      within(dialog())
        .getByRole('tab', { name: /^Script/ })
        .getAttribute('aria-selected'),
    ).toBe('true');
    expect(within(dialog()).getByText(NO_GRID_POINTS_TEXT)).toBeTruthy();
    expect(onSubmitValidated).not.toHaveBeenCalled();
    expect(localStorage.getItem(BACKTEST_FORM_STORAGE_KEY)).toBeNull();

    fireEvent.click(within(dialog()).getByRole('tab', { name: 'Genetic' }));
    expect(within(dialog()).queryByText(NO_GRID_POINTS_TEXT)).toBeNull();
    expect(within(dialog()).getByLabelText(/^Population size/)).toBeTruthy();
    fireEvent.click(within(dialog()).getByRole('tab', { name: 'Brute force' }));
    fireEvent.change(within(dialog()).getByLabelText('Max of FAST'), { target: { value: '6' } });
    press('Continue');
    expect(onSubmitValidated).toHaveBeenCalledTimes(1);
    const [submission] = onSubmitValidated.mock.calls[0]! as [{ type: string; runs: { label: string }[] }];
    expect(submission.type).toBe('optimization');
    expect(submission.runs.map((run) => run.label)).toEqual([
      'FAST=5, FLAG=true',
      'FAST=5, FLAG=false',
      'FAST=6, FLAG=true',
      'FAST=6, FLAG=false',
    ]);
    expect(JSON.parse(localStorage.getItem(BACKTEST_FORM_STORAGE_KEY)!)).toMatchObject({
      optimize: true,
      optimizeMode: 'brute',
    });
  });
});
