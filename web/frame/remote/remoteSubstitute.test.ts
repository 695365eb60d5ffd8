// @vitest-environment node
// The remote client against the running remote-service stand-in.

import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { startRemoteSubstitute, type RemoteSubstitute } from '../../../substitutes/remote/launch';

let remote: RemoteSubstitute;

beforeAll(async () => {
  remote = await startRemoteSubstitute();
}, 30_000);
afterAll(async () => {
  await remote?.stop();
});

/** The interface's modules as a fresh page load sees them, pointed at the stand-in, signed in. */
async function pageLoad(token?: string) {
  vi.stubEnv('VITE_REMOTE_SERVER_URL', remote.url);
  vi.resetModules();
  const [{ useAppStore }, data, catalog, { remoteFetch }] = await Promise.all([
    import('../store/appStore'),
    import('./dataService'),
    import('./symbolCatalog'),
    import('./remoteFetch'),
  ]);
  if (token) useAppStore.getState().setUser({ email: 'demo@orvantelix.test', token });
  return { useAppStore, data, catalog, remoteFetch };
}

async function waitForLogPosts(count: number) {
  await vi.waitFor(async () => expect(await remote.logPosts()).toHaveLength(count), { timeout: 5000 });
  // Nothing further arrives afterwards.
  await new Promise((resolve) => setTimeout(resolve, 150));
  return remote.logPosts();
}

let token: string;
beforeEach(async () => {
  await remote.reset();
  token = (await remote.openSession()).token;
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.unstubAllEnvs();
  vi.restoreAllMocks();
});

describe('against the remote stand-in', () => {
  it('a failed call gives exactly one client-log post, redacted and without credentials', async () => {
    const { data } = await pageLoad(token);
    await remote.override({
      path: '/api/v1/misc/macro',
      status: 404,
      json: { error: 'No macro data', access_token: 'leak-1', echo: `caller ${token}`, auth: `Bearer ${token}` },
    });
    await expect(data.getMacroData()).rejects.toThrow('No macro data');

    const [post, ...others] = await waitForLogPosts(1);
    expect(others).toEqual([]);
    expect(post!.body.errorType).toBe('zv.b2.getMacroData');
    expect(post!.body.logLevel).toBe('error');
    expect(post!.body.error).toMatch(
      /^\[zv\] zv\.b2\.getMacroData: No macro data \| GET \/api\/v1\/misc\/macro \| status=404 \| appVersion=/,
    );
    expect(post!.body.error).toContain('"access_token":"[REDACTED]"');
    expect(post!.body.error).not.toContain(token);
    expect(post!.body.error).not.toContain('leak-1');
    expect(post!.headers).not.toHaveProperty('authorization');

    const macroRequest = (await remote.requests()).find((r) => r.path === '/api/v1/misc/macro');
    expect(macroRequest?.authorization).toBe(true);
  });

  it('a call that gets no answer is reported to the client log too', async () => {
    const { remoteFetch } = await pageLoad(token);
    const closed = `http://127.0.0.1:1/unreachable`;
    await expect(remoteFetch('zv.test.unreachable', closed, {}, { auth: true })).rejects.toThrow();
    const [post] = await waitForLogPosts(1);
    expect(post!.body.error).toMatch(/^\[zv\] zv\.test\.unreachable: .+ \| GET \/unreachable \| appVersion=/);
  });

  it('loads the catalogue once per page load', async () => {
    let page = await pageLoad(token);
    await Promise.all([page.catalog.loadSymbolCatalog(), page.catalog.loadSymbolCatalog()]);
    await page.catalog.loadSymbolCatalog();
    const symbols = page.catalog.useSymbolCatalogStore.getState().symbols;
    expect(symbols).toContain('AAPL.json.gz');
    expect(symbols).toContain('SPY.json.gz');
    const catalogueRequests = async () => (await remote.requests()).filter((r) => r.path === '/api/v1/misc/all_symbols');
    expect(await catalogueRequests()).toHaveLength(1);

    page = await pageLoad(token);
    await page.catalog.loadSymbolCatalog();
    expect(await catalogueRequests()).toHaveLength(2);
  });

  it('unpacks the fundamentals in both forms and reads factors and macro series', async () => {
    const { data } = await pageLoad(token);
    const packed = (await data.getFundamentalsData('aapl')) as { symbol: string; balanceSheet: unknown };
    expect(packed.symbol).toBe('AAPL');
    await remote.settings({ fundamentals_form: 'plain' });
    expect(await data.getFundamentalsData('fundamentals/AAPL.json.gz')).toEqual(packed);
    expect(await data.getFamaFrenchFactors()).toMatchObject({ source: 'open-french', datasets: { ff3_monthly: {} } });
    expect(await data.getMacroData()).toMatchObject({ source: 'open-fred', series: { DGS10: {} } });
    expect(await remote.logPosts()).toEqual([]);
  });

  it('refuses each packed-fundamentals fault with the one fixed text', async () => {
    const { data } = await pageLoad(token);
    for (const form of ['null_data', 'invalid_gzip', 'oversized_gzip'] as const) {
      await remote.settings({ fundamentals_form: form });
      await expect(data.getFundamentalsData('MSFT'), form).rejects.toThrow(data.INVALID_FUNDAMENTALS);
    }
    const record = (await pageLoad(token)).data;
    await remote.settings({ fundamentals_form: 'gzip' });
    expect(await record.getFundamentalsData('IWM')).toMatchObject({ symbol: 'IWM', earnings: { Trend: { Quarterly: {} } } });
  }, 30_000);

  it('serves factor rows from January 1990 to the last completed month, with the RMW and source knobs', async () => {
    const { data } = await pageLoad(token);
    type Factors = { datasets: Record<string, { rows: Record<string, Record<string, string>> }> };
    const factors = (await data.getFamaFrenchFactors()) as Factors;
    const months = Object.keys(factors.datasets.ff5_monthly!.rows).sort();
    const now = new Date();
    const last = new Date(Date.UTC(now.getUTCFullYear(), now.getUTCMonth() - 1, 1));
    expect(months[0]).toBe('199001');
    expect(months.at(-1)).toBe(`${last.getUTCFullYear()}${String(last.getUTCMonth() + 1).padStart(2, '0')}`);
    expect(Object.keys(factors.datasets.ff3_monthly!.rows)).toHaveLength(months.length);

    await remote.settings({ factors_without_rmw: ['201001'] });
    const without = (await data.getFamaFrenchFactors()) as Factors;
    expect(without.datasets.ff5_monthly!.rows['201001']).not.toHaveProperty('RMW');
    expect(without.datasets.ff5_monthly!.rows['201002']).toEqual(factors.datasets.ff5_monthly!.rows['201002']);
    await remote.settings({ factors_source: 'other' });
    await expect(data.getFamaFrenchFactors()).rejects.toThrow(data.INVALID_FACTORS);
  });

  it('without a session the service refuses, and the refusal is an ordinary failure', async () => {
    const { data } = await pageLoad();
    await expect(data.getAllSymbols()).rejects.toThrow('Authentication required');
    const [post] = await waitForLogPosts(1);
    expect(post!.body.error).toContain('status=401');
  });

  it('a call with the session token follows no redirect, so the token never reaches the target', async () => {
    const { remoteFetch } = await pageLoad(token);
    await remote.override({ path: '/api/v1/misc/macro', status: 302, headers: { Location: '/api/v1/misc/moved-here' } });
    await remote.clearRequests();
    await expect(remoteFetch('zv.t.redirected', '/api/v1/misc/macro', {}, { auth: true })).rejects.toThrow();
    const calls = (await remote.requests()).filter((r) => r.path.startsWith('/api/v1/misc/m'));
    expect(calls.map((r) => [r.path, r.authorization])).toEqual([['/api/v1/misc/macro', true]]);
  });
});
