import { describe, expect, it } from 'vitest';
import { createAssetDataStore } from './assetDataStore';

const NOW = 1_700_000_000_000;

describe('asset data caches', () => {
  it('keys symbol caches by the trimmed upper-case symbol and ignores unusable symbols', () => {
    const store = createAssetDataStore({ now: () => NOW });
    const s = store.getState();
    s.setFundamentalsForAsset('  aapl ', { pe: 30 });
    s.setFundamentalsForAsset('', { x: 1 });
    s.setFundamentalsForAsset(42, { x: 1 });
    s.setFundamentalsForAsset('msft', undefined);
    expect(store.getState().fundamentalsByAsset).toEqual({ AAPL: { pe: 30 }, MSFT: null });
    expect(s.getFundamentalsForAsset('Aapl')).toEqual({ pe: 30 });
    expect(s.getFundamentalsForAsset(' ')).toBeUndefined();

    const before = store.getState().fundamentalsByAsset;
    s.clearFundamentalsForAsset('NVDA');
    expect(store.getState().fundamentalsByAsset).toBe(before);
    s.clearFundamentalsForAsset('aapl');
    expect(store.getState().fundamentalsByAsset).toEqual({ MSFT: null });

    s.setFamaFrenchForAsset('spy', { beta: 1 });
    s.setFamaFrenchFactorsGlobal({ datasets: {} });
    expect(store.getState().famaFrenchFactorsGlobal).toEqual({
      payload: { datasets: {} },
      fetchedAt: new Date(NOW).toISOString(),
    });
    expect(s.getFamaFrenchForAsset('SPY')).toEqual({ beta: 1 });
    s.setFamaFrenchFactorsGlobal(undefined);
    expect(store.getState().famaFrenchFactorsGlobal).toBeUndefined();
    s.setFamaFrenchFactorsGlobal({ d: 1 });
    s.clearAllFamaFrench();
    expect(store.getState()).toMatchObject({ famaFrenchFactorsGlobal: undefined, famaFrenchByAsset: {} });
  });
});
