import { afterEach, describe, expect, it, vi } from 'vitest';
import { createStartAgainTransport, forgetBulkSavedRun, rememberBulkSavedRun, rememberedBulkSavedRun } from './lostBulkJob';
import { localBulkTransport } from './bulkTransports';

afterEach(forgetBulkSavedRun);

const saved = { bulk_run_id: 'b1', code: 'print(1)', period_minutes: '5' };

describe('the saved run of a bulk job lost with its engine', () => {
  it('is read once per job and held', async () => {
    const read = vi.fn().mockResolvedValue(saved);
    await rememberBulkSavedRun('b1', read);
    await rememberBulkSavedRun(' b1 ', read);
    expect(read).toHaveBeenCalledTimes(1);
    expect(rememberedBulkSavedRun()).toEqual(saved);
  });

  it.each([
    ['an empty answer', () => Promise.resolve({})],
    ['another job’s run', () => Promise.resolve({ ...saved, bulk_run_id: 'b2' })],
    ['a failed read', () => Promise.reject(new Error('down'))],
  ])('holds nothing from %s', async (_name, read) => {
    await rememberBulkSavedRun('b1', read);
    expect(rememberedBulkSavedRun()).toBeNull();
  });

  it.each([
    ['the engine’s run while it has one', () => Promise.resolve({ ...saved, period_minutes: '9' }), '9'],
    ['the held run when the new engine has none', () => Promise.resolve({}), '5'],
    ['the held run when the engine cannot be read', () => Promise.reject(new Error('down')), '5'],
  ])('the editor gets %s', async (_name, fetchEditState, period) => {
    const transport = createStartAgainTransport({ ...localBulkTransport, fetchEditState }, () => saved);
    expect(await transport.fetchEditState()).toMatchObject({ period_minutes: period });
  });
});
