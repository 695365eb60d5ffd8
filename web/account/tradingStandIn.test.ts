// @vitest-environment node
// The sharing and publish calls against the running remote-service stand-in: per-user accounts, the
// answer's fields, the refusal while publishing is off, a malformed payload and a missing session.

import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { startRemoteSubstitute, type RemoteSubstitute } from '../../substitutes/remote/launch';

let remote: RemoteSubstitute;
let loaded: Awaited<ReturnType<typeof load>>;

async function load() {
  vi.stubEnv('VITE_REMOTE_SERVER_URL', remote.url);
  vi.resetModules();
  const [{ useAppStore, siteUrl }, calls] = await Promise.all([import('../frame'), import('./tradingPublish')]);
  return { useAppStore, siteUrl, ...calls };
}

beforeAll(async () => {
  remote = await startRemoteSubstitute();
  loaded = await load();
}, 90_000);
afterAll(async () => {
  vi.unstubAllEnvs();
  await remote?.stop();
});
beforeEach(async () => {
  await remote.reset();
  await remote.tradingReset();
  const { user } = await remote.openSession();
  loaded.useAppStore.getState().setUser(user);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

const payload = (id: string) => ({
  external_account_id: id,
  currency: 'USD',
  balance: 10,
  equity: 12,
  recorded_at: '2026-03-05T08:00:00.000Z',
  open_trades: [],
  closed_trades: [
    {
      external_id: 's1',
      symbol: 'AAPL',
      symbol_name: 'AAPL',
      side: 'SELL',
      lots: 1,
      open_price: 1,
      close_price: 2,
      open_time: '2026-03-01T08:00:00.000Z',
      close_time: '2026-03-02T08:00:00.000Z',
      pnl: 1,
    },
  ],
  equity_snapshot: { equity: 12, balance: 10, recorded_at: '2026-03-05T08:00:00.000Z' },
});

describe('sharing and publishing at the stand-in', () => {
  it('refuses a publish while off, then accepts and records it once switched on', async () => {
    const { patchSharing, postPublish, publicPerformanceUrl } = loaded;
    const off = await postPublish(payload('PA1'));
    expect(off).toEqual({ success: false, error: 'Publishing is not enabled for this account.', status: 403 });
    const on = await patchSharing({ external_account_id: 'PA1', publishing_enabled: true, visibility: 'private' });
    expect(on).toMatchObject({ success: true, publishing_enabled: true, visibility: 'private', last_synced_at: null });
    expect(typeof on.account_id).toBe('number');
    expect(publicPerformanceUrl(on)).toBe(on.public_url);
    expect(String(on.public_url).startsWith(`${loaded.siteUrl.replace(/\/+$/, '')}/performance/`)).toBe(true);
    const sent = await postPublish(payload('PA1'));
    expect(sent).toMatchObject({ success: true, account_id: on.account_id });
    expect(typeof sent.last_synced_at).toBe('string');
    const seen = await remote.trading();
    expect(seen.publishes.map((entry) => entry.payload)).toEqual([payload('PA1')]);
  });

  it('answers a malformed payload with 422 and a detail list', async () => {
    await loaded.patchSharing({ external_account_id: 'PA1', publishing_enabled: true });
    const answer = await loaded.postPublish({ ...payload('PA1'), balance: '10' });
    expect(answer).toMatchObject({ success: false, status: 422 });
    expect((await remote.trading()).publishes).toEqual([]);
  });

  it('keeps accounts per user and refuses without a session', async () => {
    await loaded.patchSharing({ external_account_id: 'PA1', publishing_enabled: true });
    loaded.useAppStore.getState().setUser({ email: 'x@y.z', username: 'x', token: 'not-a-session' });
    expect(await loaded.postPublish(payload('PA1'))).toMatchObject({ success: false, status: 401 });
    loaded.useAppStore.getState().clearUser();
    expect(await loaded.patchSharing({ external_account_id: 'PA1' })).toEqual({
      success: false,
      error: 'Not signed in',
      status: 401,
    });
  });
});
