import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AppStore, type TradingAccount } from '../../frame';
import { NO_GRID_POINTS_TEXT } from '../optimisation';
import { messageOf, refusals, typeKeyByKey } from '../../frame/ui/form/testing/numberInputTestKit';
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

  /** Gives every field but the one under test a valid value: FAST 7, FLAG true, the crypto pair BTC/USD. */
  function fillTheRest(except: string) {
    if (except !== 'Value of FAST')
      fireEvent.change(within(dialog()).getByLabelText('Value of FAST'), { target: { value: '7' } });
    choose('Type of FLAG', 'bool');
    fireEvent.click(within(dialog()).getByRole('tab', { name: 'Symbol & data' }));
    choose('Asset class', 'Crypto');
    fireEvent.click(within(dialog()).getByRole('combobox', { name: /^Symbols/ }));
    fireEvent.click(screen.getByRole('option', { name: /btc\/usd/ }));
  }

  const fieldOf = (label: string) =>
    (label === 'Value of FAST'
      ? within(dialog()).getByLabelText(label)
      : within(dialog()).getByLabelText(new RegExp(`^${label}`))) as HTMLInputElement;

  const tabOf: Record<string, string> = { 'Value of FAST': 'Script', 'Starting balance': 'Simulation' };

  // Each text is typed one key at a time: the field keeps it as typed, shows the refusal when it loses focus, and
  // Continue sends exactly the value read or nothing at all.
  it.each<[string, string, string | null, unknown]>([
    ['Starting balance', '0.01', null, 0.01],
    ['Starting balance', '1,234.50', null, 1234.5],
    ['Starting balance', '101,25', refusals.comma, undefined],
    ['Starting balance', '1,2,3', refusals.comma, undefined],
    ['Starting balance', '1O1.25', 'Enter a positive number.', undefined],
    ['Starting balance', '-5', 'Enter a positive number.', undefined],
    ['Starting balance', '0', 'Enter a positive number.', undefined],
    ['Starting balance', '', 'Starting balance is required.', undefined],
    ['Value of FAST', '1,000', null, '1,000'],
    ['Value of FAST', '-5', null, '-5'],
    ['Value of FAST', '101,25', refusals.comma, undefined],
    ['Value of FAST', '1.05', 'Value must be a whole number (integer).', undefined],
    ['Value of FAST', '1O', 'Value must be a whole number (integer).', undefined],
  ])('%s typed %j: refusal %j, sends %j', (label, text, refusal, sent) => {
    const { onSubmitValidated } = renderModal();
    fillTheRest(label);
    fireEvent.click(within(dialog()).getByRole('tab', { name: tabOf[label]! }));
    const input = fieldOf(label);
    typeKeyByKey(input, text);
    expect(messageOf(input)).not.toBe(refusal ?? 'never shown');
    fireEvent.blur(input);
    if (refusal !== null) expect(messageOf(fieldOf(label))).toBe(refusal);
    else expect(messageOf(fieldOf(label))).toBeNull();

    press('Continue');
    if (sent === undefined) {
      expect(onSubmitValidated).not.toHaveBeenCalled();
      expect(fieldOf(label).value).toBe(text);
      expect(messageOf(fieldOf(label))).toBe(refusal);
      return;
    }
    expect(onSubmitValidated).toHaveBeenCalledTimes(1);
    const [submission] = onSubmitValidated.mock.calls[0]! as [
      { payload: { account: { starting_balance: number }; inputs: { name: string; value: string }[] } },
    ];
    if (label === 'Starting balance') expect(submission.payload.account.starting_balance).toBe(sent);
    else expect(submission.payload.inputs.find((input) => input.name === 'FAST')?.value).toBe(sent);
  });

  it.each<[string, string, string]>([
    ['Crossover rate', '0,5', 'Enter a number.'],
    ['Population size', '12 people', 'Enter a number.'],
  ])('the search setting %s typed %j is kept and refused', (label, text, refusal) => {
    const { onSubmitValidated } = renderModal();
    fillTheRest('');
    fireEvent.click(within(dialog()).getByRole('tab', { name: /^Script/ }));
    fireEvent.click(within(dialog()).getByRole('checkbox', { name: /^Optimize script parameters/ }));
    fireEvent.change(within(dialog()).getByLabelText('Step of FAST'), { target: { value: '1' } });
    fireEvent.change(within(dialog()).getByLabelText('Max of FAST'), { target: { value: '8' } });
    fireEvent.click(within(dialog()).getByRole('tab', { name: 'Genetic' }));
    const input = fieldOf(label);
    typeKeyByKey(input, text);
    fireEvent.blur(input);
    expect(messageOf(fieldOf(label))).toBe(refusal);
    press('Continue');
    expect(onSubmitValidated).not.toHaveBeenCalled();
    expect(fieldOf(label).value).toBe(text);
  });
});
