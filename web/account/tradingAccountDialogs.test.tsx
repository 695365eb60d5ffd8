import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as frame from '../frame';
import { useAppStore, type TradingAccount } from '../frame';
import { MemoryRouter } from 'react-router';
import { DeleteTradingAccountDialog, EditTradingAccountDialog } from './tradingAccountDialogs';
import { TradingAccountsTable } from './TradingAccountsTable';

vi.mock('../frame', async (original) => ({
  ...(await original<typeof import('../frame')>()),
  validateAlpacaApiKey: vi.fn(),
  updateTradingAccount: vi.fn(),
  deleteTradingAccount: vi.fn(),
  loadTradingAccounts: vi.fn(),
  toastError: vi.fn(),
}));
const validate = vi.mocked(frame.validateAlpacaApiKey);
const update = vi.mocked(frame.updateTradingAccount);
const remove = vi.mocked(frame.deleteTradingAccount);
const load = vi.mocked(frame.loadTradingAccounts);
const toast = vi.mocked(frame.toastError);

const stored: TradingAccount = {
  id: 'PA1',
  name: 'Main',
  apiKey: 'PKOLDKEY0001',
  secret: 'old-secret-0001',
  broker: 'Alpaca',
  alpaca_auth: 'api_key',
  is_default: true,
  torvane_active: true,
  added_at: '2026-01-01T00:00:00.000Z',
};

let consoleLines: string[];
beforeEach(() => {
  consoleLines = [];
  for (const level of ['error', 'warn', 'log'] as const) {
    vi.spyOn(console, level).mockImplementation((...args: unknown[]) => void consoleLines.push(args.map(String).join(' ')));
  }
  useAppStore.getState().setAccounts([stored]);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  for (const mock of [validate, update, remove, load, toast]) mock.mockReset();
  useAppStore.getState().setAccounts([]);
});

describe('editing a key pair', () => {
  it('keeps a typed pair that the engine echoes in its failure out of the console', async () => {
    const key = 'PKNEWKEY9876';
    const secret = 'new secret/+9876';
    validate.mockRejectedValue(new Error(`Alpaca refused key ${key} with secret ${encodeURIComponent(secret)}`));
    render(
      <EditTradingAccountDialog
        open
        onClose={() => undefined}
        accountId="PA1"
        name="Main"
        setSelectedAccountName={() => undefined}
      />,
    );
    fireEvent.change(screen.getByLabelText('API Key'), { target: { value: key } });
    fireEvent.change(screen.getByLabelText('Secret Key'), { target: { value: secret } });
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Update account' }));
    });
    await vi.waitFor(() => expect(consoleLines.join('\n')).toContain('Failed to update trading account'));
    const seen = consoleLines.join('\n');
    for (const form of [key, secret, encodeURIComponent(secret)]) expect(seen).not.toContain(form);
    expect(seen).toContain('[REDACTED]');
  });
});

describe('refreshing a row', () => {
  it.each<[string, () => void, string]>([
    [
      'a validation the broker refused',
      () => validate.mockResolvedValue({ success: false, error: 'API key revoked' }),
      'API key revoked',
    ],
    [
      'an answer without an account',
      () => validate.mockResolvedValue({ success: true }),
      'Account refresh failed. Please try again.',
    ],
    ['a failed call', () => validate.mockRejectedValue(new Error('HTTP 500')), 'HTTP 500'],
  ])('%s is shown as a failure and saves nothing', async (_, answer, shown) => {
    load.mockResolvedValue([stored]);
    answer();
    render(
      <MemoryRouter>
        <TradingAccountsTable />
      </MemoryRouter>,
    );
    await act(async () => {
      fireEvent.click(await screen.findByRole('button', { name: 'Refresh' }));
    });
    await vi.waitFor(() => expect(toast).toHaveBeenCalledWith(shown));
    expect(update).not.toHaveBeenCalled();
    expect(useAppStore.getState().accounts).toEqual([stored]);
  });
});

describe('deleting an account', () => {
  it('whose configuration write fails says so inside the dialog, which stays open', async () => {
    remove.mockRejectedValue(new Error('Could not write app_config.json: disk full'));
    const onClose = vi.fn();
    render(
      <DeleteTradingAccountDialog
        open
        onClose={onClose}
        accountId="PA1"
        name="Main"
        setSelectedAccountName={() => undefined}
      />,
    );
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Delete' }));
    });
    const dialog = screen.getByRole('dialog');
    expect((await within(dialog).findByRole('alert')).textContent).toBe('Could not write app_config.json: disk full');
    expect(onClose).not.toHaveBeenCalled();
    expect(useAppStore.getState().accounts).toEqual([stored]);

    remove.mockResolvedValue([]);
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Delete' }));
    });
    expect(onClose).toHaveBeenCalled();
  });
});
