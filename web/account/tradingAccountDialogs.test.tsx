import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as frame from '../frame';
import { useAppStore, type TradingAccount } from '../frame';
import { EditTradingAccountDialog } from './tradingAccountDialogs';

vi.mock('../frame', async (original) => ({
  ...(await original<typeof import('../frame')>()),
  validateAlpacaApiKey: vi.fn(),
  updateTradingAccount: vi.fn(),
  deleteTradingAccount: vi.fn(),
}));
const validate = vi.mocked(frame.validateAlpacaApiKey);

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
