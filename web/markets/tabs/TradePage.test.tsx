import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AppStore, TradesTabProvider, type TradingAccount } from '../../frame';
import { clampTradePanelFraction, readTradePanelFraction, TRADE_PANEL_FRACTION_KEY, TradePage } from './TradePage';

describe('clampTradePanelFraction', () => {
  it.each([
    ['inside the bounds', 0.35, 1000, 0.35],
    ['the trade manager keeps 120 px', 0.05, 1000, 0.12],
    ['the chart row keeps 180 px', 0.95, 1000, 0.82],
    ['at 250 px the lower bound wins at the low end', 0.1, 250, 0.48],
    ['at 250 px the lower bound wins at the high end', 0.9, 250, 0.48],
    ['no height', 0.9, 0, 0.9],
    ['a height that is no number', 0.01, NaN, 0.01],
    ['an infinite height', 0.01, Infinity, 0.01],
  ])('%s', (_name, fraction, height, clamped) => {
    expect(clampTradePanelFraction(fraction, height)).toBeCloseTo(clamped, 10);
  });
});

describe('readTradePanelFraction', () => {
  // Whatever ran before (the page's own tests write the fraction) leaves nothing for these to read.
  beforeEach(() => localStorage.clear());
  afterEach(() => {
    localStorage.clear();
    vi.restoreAllMocks();
  });

  it.each([
    ['absent', null, 0.35],
    ['a decimal text', '0.42', 0.42],
    ['not a number', 'wide', 0.35],
    ['infinite', 'Infinity', 0.35],
  ])('%s gives the fraction or 0.35', (_name, stored, fraction) => {
    if (stored !== null) localStorage.setItem(TRADE_PANEL_FRACTION_KEY, stored);
    expect(readTradePanelFraction()).toBe(fraction);
  });

  it('reads 0.35 when the storage cannot be read', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    expect(readTradePanelFraction()).toBe(0.35);
  });
});

const account = { id: 'a', name: 'A', apiKey: '', secret: '', torvane_active: true } as unknown as TradingAccount;

describe('TradePage', { timeout: 30_000 }, () => {
  beforeEach(() => {
    localStorage.clear();
    act(() => AppStore.getState().setAccounts([account]));
  });
  afterEach(() => {
    cleanup();
    act(() => AppStore.getState().setAccounts([]));
  });

  const page = () =>
    render(
      <MemoryRouter>
        <TradesTabProvider>
          <TradePage />
        </TradesTabProvider>
      </MemoryRouter>,
    );

  it('shows the empty state without trading accounts', () => {
    act(() => AppStore.getState().setAccounts([]));
    page();
    expect(screen.queryByTestId('trade-page')).toBeNull();
  });

  it('shows no separator while the trade manager is collapsed, and writes the fraction at mount', () => {
    localStorage.setItem(TRADE_PANEL_FRACTION_KEY, '0.4');
    page();
    expect(screen.getByTestId('trade-page')).toBeTruthy();
    expect(screen.queryByRole('separator')).toBeNull();
    expect(screen.getByTestId('trade-chart-row').style.flexGrow).toBe('1');
    expect(localStorage.getItem(TRADE_PANEL_FRACTION_KEY)).toBe('0.4');
  });

  it('moves the separator by 0.02 with the arrow keys and keeps the new fraction', () => {
    localStorage.setItem(TRADE_PANEL_FRACTION_KEY, '0.4');
    page();
    fireEvent.click(screen.getByRole('button', { name: /Trade Manager/ }));
    const separator = screen.getByRole('separator', { name: 'Resize chart and trade manager' });
    // jsdom lays nothing out: the container has no height, so no clamp applies.
    fireEvent.keyDown(separator, { key: 'ArrowDown' });
    expect(localStorage.getItem(TRADE_PANEL_FRACTION_KEY)).toBe(String(0.4 + 0.02));
    fireEvent.keyDown(separator, { key: 'ArrowUp' });
    fireEvent.keyDown(separator, { key: 'ArrowUp' });
    expect(Number(localStorage.getItem(TRADE_PANEL_FRACTION_KEY))).toBeCloseTo(0.38, 10);
    fireEvent.keyDown(separator, { key: 'Enter' });
    expect(Number(localStorage.getItem(TRADE_PANEL_FRACTION_KEY))).toBeCloseTo(0.38, 10);
    expect(Number(screen.getByTestId('trade-chart-row').style.flexGrow)).toBeCloseTo(0.62, 10);
  });
});
