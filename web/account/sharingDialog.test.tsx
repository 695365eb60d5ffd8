import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as frame from '../frame';
import { siteUrl, useAppStore, type TradingAccount } from '../frame';
import * as sharing from './tradingPublish';
import { TradingSharingDialog } from './TradingSharingDialog';

vi.mock('../frame', async (original) => ({
  ...(await original<typeof import('../frame')>()),
  updateTradingAccount: vi.fn(),
  toastError: vi.fn(),
  openExternalUrl: vi.fn(),
}));
vi.mock('./tradingPublish', async (original) => ({
  ...(await original<typeof import('./tradingPublish')>()),
  patchSharing: vi.fn(),
}));
const patch = vi.mocked(sharing.patchSharing);
const update = vi.mocked(frame.updateTradingAccount);
const toast = vi.mocked(frame.toastError);

const account: TradingAccount = {
  id: 'PA1',
  name: 'Main',
  apiKey: 'k',
  secret: 's',
  broker: 'Alpaca',
  alpaca_auth: 'api_key',
  is_default: true,
  torvane_active: true,
  added_at: 'x',
  cash: '250',
  trading_publish: { publishing_enabled: false, visibility: 'public', last_synced_at: '2026-01-01T00:00:00.000Z' },
};

function show(given: TradingAccount = account) {
  useAppStore.getState().setAccounts([given]);
  return render(
    <MemoryRouter>
      <TradingSharingDialog open onClose={() => undefined} account={given} />
    </MemoryRouter>,
  );
}
const toggle = (name: string) => screen.getByRole('switch', { name });
const settle = () => act(async () => undefined);

beforeEach(() => {
  patch.mockReset();
  update.mockReset();
  toast.mockReset();
  update.mockImplementation(async (id, changes) => [{ ...account, ...changes, id }]);
  useAppStore.getState().setUser({ email: 'Owner@Example.COM', username: 'o', token: 't' });
  useAppStore.getState().setIsAuthenticated(true);
});
afterEach(() => {
  cleanup();
  useAppStore.getState().clearUserAndIsAuthenticated();
});

describe('the sharing dialog', () => {
  it('switching on sends the full request, private first, and records the owner', async () => {
    patch.mockResolvedValue({
      success: true,
      account_id: 3,
      publishing_enabled: true,
      visibility: 'private',
      public_slug: 'main one',
      public_url: null,
      last_synced_at: null,
    });
    show();
    expect(screen.getByText(/Previously synced data remains/)).toBeTruthy();
    fireEvent.click(toggle('Publish my trading data'));
    await settle();
    expect(patch).toHaveBeenCalledWith({
      external_account_id: 'PA1',
      publishing_enabled: true,
      visibility: 'private',
      name: 'Main',
      account_size: 250,
      currency: 'USD',
    });
    expect(update).toHaveBeenCalledWith('PA1', {
      trading_publish: expect.objectContaining({
        publishing_enabled: true,
        zv_account_id: '3',
        owner_email: 'owner@example.com',
      }),
    });
    expect(toggle('Share publicly').getAttribute('aria-checked')).toBe('false');
    const link = screen.getByRole('link');
    const address = `${siteUrl.replace(/\/+$/, '')}/performance/main%20one`;
    expect(link.textContent).toBe(address);
    fireEvent.click(link);
    expect(frame.openExternalUrl).toHaveBeenCalledWith(address);
  });

  it('switching public and off send only their fields', async () => {
    const on = { ...account, trading_publish: { publishing_enabled: true, visibility: 'private' } };
    patch.mockResolvedValueOnce({ success: true, visibility: 'public' });
    show(on);
    fireEvent.click(toggle('Share publicly'));
    await settle();
    expect(patch).toHaveBeenLastCalledWith({ external_account_id: 'PA1', visibility: 'public' });
    patch.mockResolvedValueOnce({ success: true, publishing_enabled: false });
    fireEvent.click(toggle('Publish my trading data'));
    await settle();
    expect(patch).toHaveBeenLastCalledWith({ external_account_id: 'PA1', publishing_enabled: false });
  });

  it('a refusal resets the switches, toasts its text and stores nothing', async () => {
    patch.mockResolvedValue({ success: false, error: 'HTTP 403', status: 403 });
    show();
    fireEvent.click(toggle('Publish my trading data'));
    await settle();
    expect(toggle('Publish my trading data').getAttribute('aria-checked')).toBe('false');
    expect(toast).toHaveBeenCalledWith('HTTP 403');
    expect(update).not.toHaveBeenCalled();
  });

  it('offers Settings and sends nothing while signed out', () => {
    useAppStore.getState().clearUserAndIsAuthenticated();
    show();
    expect(screen.getByText('Sign in to publish trading data to your Orvantelix account.')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Go to Settings' })).toBeTruthy();
    expect(screen.queryByRole('switch')).toBeNull();
  });
});
