import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AppStore, type TradingAccount } from '../../frame';
import { messageOf, refusals, typeKeyByKey } from '../../frame/ui/form/testing/numberInputTestKit';
import { RunEventLogStore } from '../../workspace';
import { fullUniverseHintText } from './bulkRunForm';
import type { BulkRunTransport } from './bulkTransports';
import { testTransport } from './testing/testTransport';

vi.mock('../../frame', async (original) => ({
  ...(await original<typeof import('../../frame')>()),
  loadSymbolCatalog: vi.fn(async () => undefined),
}));
vi.mock('../../markets', async (original) => ({
  ...(await original<typeof import('../../markets')>()),
  readForwardParamDefaults: () => ({}),
  saveForwardParamDefaults: () => undefined,
  useSymbolList: () => ({ symbols: [], loading: false, error: null, refresh: async () => undefined }),
}));

const { BulkForwardNewRunModal } = await import('./BulkForwardNewRunModal');

const account = { id: 'a', apiKey: 'PKKEY', secret: 'shh', torvane_active: true } as TradingAccount;
const savedRun = { bulk_run_id: 'b1', code: 'x = 1\n', target_mode: 'all_equity', period_minutes: 60, timeframe_ui: '1D' };

const transportWith = (startBulk: BulkRunTransport['startBulk']) =>
  testTransport({ fetchEditState: async () => savedRun, startBulk });

beforeEach(() => {
  localStorage.clear();
  AppStore.setState({ accounts: [account] });
});
afterEach(() => {
  cleanup();
  RunEventLogStore.getState().clear();
});

const periodLabel = 'Period (minutes)';
const timerLabel = 'Timer interval ms (optional)';
const timerHint = 'When set to a positive number, on_timer runs at this interval during live-style runs.';

// Role queries over the whole dialog are slow in the DOM emulation of a busy machine.
describe('the bulk run editor’s number fields', { timeout: 60_000 }, () => {
  // Typed one key at a time, the field keeps the text; a refusal shows beside it on blur and again on submit,
  // and nothing starts. A text that reads is sent as read: "1.5" is never 15, "1e3" never 13.
  it.each<[string, string, string | null, Record<string, unknown> | null]>([
    [periodLabel, '1.5', null, { period_minutes: 1.5 }],
    [periodLabel, '0', 'Period must be a positive number.', null],
    [periodLabel, '', 'Enter the period in minutes.', null],
    [periodLabel, '-5', 'Period must be a positive number.', null],
    [periodLabel, '1e3', refusals.exponent, null],
    [periodLabel, '10', null, { period_minutes: 10 }],
    [periodLabel, 'abc', 'Period must be a positive number.', null],
    [timerLabel, '1.5', 'Enter a whole number.', null],
    [timerLabel, '0', 'Enter a number greater than zero.', null],
    [timerLabel, '', null, { timer_interval_ms: undefined }],
    [timerLabel, '-5', 'Enter a number greater than zero.', null],
    [timerLabel, '1e3', refusals.exponent, null],
    [timerLabel, '10', null, { timer_interval_ms: 10 }],
    [timerLabel, 'abc', refusals.notNumber, null],
  ])('%s typed %j: refusal %j, sends %j', async (label, text, refusal, sent) => {
    const startBulk = vi.fn(async () => ({ ok: true }));
    render(<BulkForwardNewRunModal open mode="edit" onClose={() => {}} transport={transportWith(startBulk)} />);
    const submit = screen.getByRole('button', { name: 'Save & restart' }) as HTMLButtonElement;
    await waitFor(() => expect(submit.disabled).toBe(false));
    fireEvent.click(screen.getByRole('tab', { name: 'Schedule & data' }));
    const field = () => screen.getByRole('textbox', { name: label }) as HTMLInputElement;

    typeKeyByKey(field(), text);
    fireEvent.blur(field());
    // Without a refusal each field shows its hint (the saved run targets all stocks: the period's is the universe's).
    const quiet = label === timerLabel ? timerHint : fullUniverseHintText;
    expect(messageOf(field())).toBe(refusal ?? quiet);

    fireEvent.click(submit);
    if (sent === null) {
      await act(async () => {});
      expect(startBulk).not.toHaveBeenCalled();
      expect(field().value).toBe(text);
      expect(messageOf(field())).toBe(refusal);
      return;
    }
    await waitFor(() => expect(startBulk).toHaveBeenCalledTimes(1));
    const payload = (startBulk.mock.calls[0] as unknown as [Record<string, unknown>])[0];
    for (const [key, value] of Object.entries(sent)) expect(payload[key]).toBe(value);
  });
});
