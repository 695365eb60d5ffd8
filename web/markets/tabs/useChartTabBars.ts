// The bars of the active chart tab: read live from the candle cache, loaded once per symbol and timeframe,
// refreshed on demand and extended to the left. Live bars come from the stream, never from a timer here.

import { useCallback, useEffect, useRef, useState } from 'react';
import { AppStore, errorToMessage, toastError, useAppStore, type TradingAccount } from '../../frame';
import { activeTradingAccount, hasBrokerCredentials, tokenOptions } from '../data/hooks';
import { loadOhlc, loadOlderOhlc } from '../data/loaders';
import { OhlcCacheStore, selectCachedBars, type OhlcBar } from '../data/ohlcCache';
import { isEmptyChartAsset } from './chartTabs';
import { ohlcCacheKeyForTab } from './useChartTabs';
import type { ChartTab } from './chartTabModel';

export interface ChartTabBars {
  bars: readonly OhlcBar[];
  loading: boolean;
  fetchFailed: boolean;
  loadMore(): Promise<void>;
  refresh(): void;
}

export const assetTypeOf = (asset: string): 'crypto' | 'equity' => (asset.includes('/') ? 'crypto' : 'equity');

/** The active account's credentials for a load: its key pair (empty texts when missing) and any broker token. */
async function credentialsOf(account: TradingAccount) {
  return { apiKey: account.apiKey ?? '', secret: account.secret ?? '', options: await tokenOptions(account) };
}

export function useChartTabBars(tab: ChartTab | null | undefined): ChartTabBars {
  const asset = tab?.asset ?? '';
  const timeframe = tab?.timeframe || 'D1';
  const hasTicker = tab !== null && tab !== undefined && !isEmptyChartAsset(asset);
  const bars = OhlcCacheStore((state) =>
    hasTicker ? selectCachedBars(state, asset, timeframe) : selectCachedBars(state, ''),
  );
  const account = useAppStore((state) => activeTradingAccount(state.accounts));
  const [loading, setLoading] = useState(false);
  const [fetchFailed, setFetchFailed] = useState(false);

  // The key and credentials of the load under way: an answer for an older key is not shown.
  const cacheKey = hasTicker ? ohlcCacheKeyForTab({ asset, timeframe }) : null;
  const credentialKey = [account?.apiKey, account?.secret, account?.alpaca_auth, account?.zv_oauth_link_id].join('\u0000');
  const generationKey = `${cacheKey ?? ''}\u0001${credentialKey}`;
  const currentKeyRef = useRef(generationKey);
  currentKeyRef.current = generationKey;
  const firstLoadDoneRef = useRef<string | null>(null);
  // A load-more that found nothing older marks the key as exhausted until a refresh or another key.
  const exhaustedRef = useRef<string | null>(null);

  const load = useCallback(
    async (force: boolean) => {
      const current = activeTradingAccount(AppStore.getState().accounts);
      if (!hasTicker || !hasBrokerCredentials(current)) {
        setFetchFailed(false);
        return;
      }
      const key = currentKeyRef.current;
      const first = firstLoadDoneRef.current !== key;
      if (force) {
        OhlcCacheStore.getState().invalidateOHLC(asset, timeframe);
        exhaustedRef.current = null;
      }
      const showsLoading = first || force;
      if (showsLoading) setLoading(true);
      try {
        const { apiKey, secret, options } = await credentialsOf(current);
        await loadOhlc(apiKey, secret, asset, timeframe, assetTypeOf(asset), options);
        if (currentKeyRef.current !== key) return;
        firstLoadDoneRef.current = key;
        setFetchFailed(false);
      } catch (error) {
        if (currentKeyRef.current !== key) return;
        if (showsLoading) {
          setFetchFailed(true);
          toastError(errorToMessage(error, 'Failed to fetch OHLC'));
        }
      } finally {
        if (showsLoading && currentKeyRef.current === key) setLoading(false);
      }
    },
    [asset, timeframe, hasTicker],
  );

  useEffect(() => {
    firstLoadDoneRef.current = null;
    exhaustedRef.current = null;
    if (!hasTicker) {
      setFetchFailed(false);
      setLoading(false);
      return;
    }
    setFetchFailed(false);
    void load(false);
  }, [generationKey, hasTicker, load]);

  const refresh = useCallback(() => void load(true), [load]);

  const loadMore = useCallback(async () => {
    const current = activeTradingAccount(AppStore.getState().accounts);
    const key = currentKeyRef.current;
    if (!hasTicker || !hasBrokerCredentials(current) || exhaustedRef.current === key) return;
    const cached = selectCachedBars(OhlcCacheStore.getState(), asset, timeframe);
    const oldest = cached[0]?.t;
    if (cached.length === 0 || oldest === undefined || oldest === null || oldest === '') return;
    const { apiKey, secret, options } = await credentialsOf(current);
    await loadOlderOhlc(apiKey, secret, asset, timeframe, oldest, assetTypeOf(asset), options);
    // Nothing older came (an empty answer, or only bars the cache already held): the history ends here.
    const after = selectCachedBars(OhlcCacheStore.getState(), asset, timeframe)[0]?.t;
    if (String(after) === String(oldest) && currentKeyRef.current === key) exhaustedRef.current = key;
  }, [asset, timeframe, hasTicker]);

  return { bars, loading, fetchFailed, loadMore, refresh };
}
