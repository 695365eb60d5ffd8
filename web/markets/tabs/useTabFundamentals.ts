// The fundamentals record and the Fama-French regression of the active chart tab's fundamentals symbol,
// loaded into the asset data store for the quote panel, the fundamentals dialog and the exposure panel.

import { useEffect, useRef } from 'react';
import { AppStore, errorToMessage, getFamaFrenchFactors, getFundamentalsData, toastError, useAppStore } from '../../frame';
import { activeTradingAccount, hasBrokerCredentials, tokenOptions } from '../data/hooks';
import { OhlcCacheStore, selectCachedBars } from '../data/ohlcCache';
import { loadExtendedOhlc } from '../factors/extendedOhlc';
import { FACTOR_REGRESSION_WINDOW_MONTHS, runFactorModels } from '../factors/factorRegression';
import { parseFundamentals } from '../fundamentals/parseFundamentals';
import { isEmptyChartAsset } from './chartTabs';
import type { ChartTab } from './chartTabModel';
import { AssetDataStore } from '../data/assetDataStore';

export const FACTORS_UNAVAILABLE = 'Fama-French factor data unavailable.';
export const REGRESSION_FAILED = 'Failed to compute Fama-French regression.';

export interface TabFundamentalsServices {
  getFundamentalsData: typeof getFundamentalsData;
  getFamaFrenchFactors: typeof getFamaFrenchFactors;
  loadExtendedOhlc: typeof loadExtendedOhlc;
}

const defaultServices: TabFundamentalsServices = { getFundamentalsData, getFamaFrenchFactors, loadExtendedOhlc };

const message = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** The tab's trimmed override when set, else its trimmed asset. */
export function fundamentalsSymbolOf(tab: ChartTab | null | undefined): string {
  const override = typeof tab?.fundamentalsSymbolOverride === 'string' ? tab.fundamentalsSymbolOverride.trim() : '';
  if (override !== '') return override;
  return typeof tab?.asset === 'string' ? tab.asset.trim() : '';
}

function emptyRecord(loading: boolean, error: string | null) {
  return {
    loading,
    error,
    dailyBars: [],
    ff3: null,
    ff5: null,
    computedAt: null,
    windowMonths: FACTOR_REGRESSION_WINDOW_MONTHS,
  };
}

/**
 * Runs when the fundamentals symbol or the account's credentials change: the record (never for crypto),
 * the shared factor tables, then the regression. Only the newest regression request writes its outcome.
 */
export function useTabFundamentals(tab: ChartTab | null | undefined, services: TabFundamentalsServices = defaultServices) {
  const symbol = fundamentalsSymbolOf(tab);
  const hasTicker = tab !== null && tab !== undefined && !isEmptyChartAsset(tab.asset);
  const account = useAppStore((s) => activeTradingAccount(s.accounts));
  const credentialKey = [account?.apiKey, account?.secret, account?.zv_oauth_link_id].join('\u0000');
  const requestRef = useRef(0);
  const factorsInFlight = useRef<Promise<void> | null>(null);
  const servicesRef = useRef(services);
  servicesRef.current = services;

  useEffect(() => {
    const store = AssetDataStore.getState;
    const run = servicesRef.current;
    const key = symbol.toUpperCase();
    const isCrypto = symbol.includes('/');

    if (symbol !== '' && hasTicker) {
      if (!Object.prototype.hasOwnProperty.call(store().fundamentalsByAsset, key))
        store().setFundamentalsForAsset(key, null);
      if (!isCrypto) {
        run.getFundamentalsData(symbol).then(
          (answer) => store().setFundamentalsForAsset(key, parseFundamentals(answer, { order: 'desc' })),
          (error: unknown) => console.error(`Failed to load fundamentals for ${key}:`, message(error)),
        );
      }
    }

    const ensureFactors = (): Promise<void> => {
      const global = store().famaFrenchFactorsGlobal as { payload?: unknown } | undefined;
      if (global?.payload) return Promise.resolve();
      if (!factorsInFlight.current) {
        factorsInFlight.current = run
          .getFamaFrenchFactors()
          .then(
            (payload) => store().setFamaFrenchFactorsGlobal(payload),
            (error: unknown) => console.error('Failed to load Fama-French factors:', message(error)),
          )
          .finally(() => {
            factorsInFlight.current = null;
          });
      }
      return factorsInFlight.current;
    };
    void ensureFactors();

    const current = activeTradingAccount(AppStore.getState().accounts);
    if (!hasTicker || symbol === '' || isCrypto || !hasBrokerCredentials(current)) return;
    const request = ++requestRef.current;
    store().setFamaFrenchForAsset(key, emptyRecord(true, null));
    void (async () => {
      try {
        await ensureFactors();
        const payload = (store().famaFrenchFactorsGlobal as { payload?: unknown } | undefined)?.payload;
        if (!payload) throw new Error(FACTORS_UNAVAILABLE);
        const token = await tokenOptions(current);
        const dailyBars = await run.loadExtendedOhlc(
          key,
          {
            apiKey: String(current.apiKey ?? ''),
            secretKey: String(current.secret ?? ''),
            oauthToken: token.oauthToken ?? null,
            assetType: 'equity',
          },
          {
            minMonths: FACTOR_REGRESSION_WINDOW_MONTHS,
            seedBars: [...selectCachedBars(OhlcCacheStore.getState(), key, 'D1')],
          },
        );
        if (request !== requestRef.current) return;
        const { ff3, ff5 } = runFactorModels({
          symbol: key,
          dailyBars,
          factorsPayload: payload,
          windowMonths: FACTOR_REGRESSION_WINDOW_MONTHS,
        });
        store().setFamaFrenchForAsset(key, {
          loading: false,
          error: null,
          dailyBars,
          ff3,
          ff5,
          computedAt: new Date().toISOString(),
          windowMonths: FACTOR_REGRESSION_WINDOW_MONTHS,
        });
      } catch (error) {
        if (request !== requestRef.current) return;
        const text = errorToMessage(error, REGRESSION_FAILED);
        toastError(text);
        store().setFamaFrenchForAsset(key, emptyRecord(false, text));
      }
    })();
    // The account is read when the run starts; only its credential fields restart it.
  }, [symbol, hasTicker, credentialKey]);
}
