// The backtest the IDE's browser tests run against the engine stand-in: two symbols over the seeded daily bars
// of early 2024 with the paper account's key pair, handed to the workbench as the backtest dialog hands it.

import type { Page } from '@playwright/test';
import { paperAccount } from './appFixtures';

export const backtestRange = {
  timeframe_ui: '1D',
  asset_type: 'equity',
  start_date: '2024-01-02',
  end_date: '2024-03-28',
};

export const twoSymbolPayload = {
  symbol: ['AAPL', 'MSFT'],
  account: { starting_balance: 100000 },
  ohlcv: {
    source: 'alpaca',
    warmup_bars: 45,
    alpaca: { api_key: paperAccount.apiKey, secret: paperAccount.secret, symbol: ['AAPL', 'MSFT'], ...backtestRange },
  },
  inputs: [
    { name: 'FAST', type: 'int', value: '3' },
    { name: 'SLOW', type: 'int', value: '12' },
  ],
};

/** Hands a single backtest to the workbench; resolves when it has settled. */
export const submitBacktest = (page: Page, payload: unknown) =>
  page.evaluate(
    (submission) =>
      (
        window as unknown as { __orvTestHooks: { submitIdeBacktest(s: unknown): Promise<void> } }
      ).__orvTestHooks.submitIdeBacktest(submission),
    { type: 'single', payload },
  );
