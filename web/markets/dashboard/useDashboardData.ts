// The dashboard's data hook: cached answers first, then the account overview, macro data and the market
// widgets in turn, refreshed every 10 minutes while an account with credentials is active.

import { useCallback, useEffect, useRef, useState } from 'react';
import {
  fetchDashboardOverviewOAuth,
  fetchMarketSummary,
  fetchMarketSummaryOAuth,
  fetchOpenOrders,
  fetchTopMovers,
  fetchTopMoversOAuth,
  fetchTopNews,
  fetchTopNewsOAuth,
  getMacroData,
  isObject,
  isPaperAccount,
  resolveBrokerAuth,
  useAppStore,
  validateAlpacaApiKey,
  type ProxyAnswer,
  type TradingAccount,
} from '../../frame';
import {
  computeAccountOverview,
  dashboardAccount,
  dashboardCaches,
  fallbackAccountOverview,
  hasCredentials,
  hasKeyPair,
  parseMacroData,
  usesOAuth,
  withBackendRetry,
  type AccountOverview,
  type DashboardCache,
  type DashboardCacheRecord,
  type MacroData,
} from './dashboardData';

export const DASHBOARD_REFRESH_MS = 600_000;
const WIDGET_PAUSE_MS = 280;

export interface DashboardLoadingFlags {
  accountOverview: boolean;
  macro: boolean;
  marketSummary: boolean;
  topMovers: boolean;
  topNews: boolean;
}

const idle: DashboardLoadingFlags = {
  accountOverview: false,
  macro: false,
  marketSummary: false,
  topMovers: false,
  topNews: false,
};

type RefreshOptions = { startup?: boolean };
type Widget = 'marketSummary' | 'topMovers' | 'topNews';

const widgetCalls: Record<
  Widget,
  { keyPair(k: string, s: string): Promise<ProxyAnswer>; oauth(t: string): Promise<ProxyAnswer>; cache: DashboardCache }
> = {
  marketSummary: { keyPair: fetchMarketSummary, oauth: fetchMarketSummaryOAuth, cache: dashboardCaches.marketSummary },
  topMovers: { keyPair: fetchTopMovers, oauth: fetchTopMoversOAuth, cache: dashboardCaches.topMovers },
  topNews: { keyPair: fetchTopNews, oauth: fetchTopNewsOAuth, cache: dashboardCaches.topNews },
};

const pause = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

async function loadAccountOverview(account: TradingAccount, startup: boolean): Promise<AccountOverview> {
  if (usesOAuth(account)) {
    const auth = await resolveBrokerAuth(account);
    const answer = await withBackendRetry(() => fetchDashboardOverviewOAuth(auth.oauthToken ?? '', auth.paper), { startup });
    if (answer?.success !== true) throw new Error(answer?.error ?? 'Failed to fetch OAuth dashboard overview');
    return computeAccountOverview(
      account,
      isObject(answer.account) ? answer.account : account,
      answer.positions,
      answer.orders,
      auth.paper,
    );
  }
  const apiKey = String(account.apiKey);
  const secret = String(account.secret);
  const [validation, open] = await Promise.all([
    withBackendRetry(() => validateAlpacaApiKey(apiKey, secret), { startup }),
    withBackendRetry(() => fetchOpenOrders(apiKey, secret, { paper: isPaperAccount(apiKey, account) }), { startup }),
  ]);
  if (validation?.success !== true) throw new Error(validation?.error ?? 'Failed to validate Alpaca API key');
  return computeAccountOverview(
    account,
    isObject(validation.account) ? validation.account : account,
    open.positions,
    open.orders,
  );
}

export function useDashboardData() {
  const accounts = useAppStore((state) => state.accounts);
  const accountOverview = useAppStore((state) => state.accountOverview) as AccountOverview | null | undefined;
  const [macroData, setMacroData] = useState<(MacroData & { fetched_at?: string }) | null>(null);
  const [records, setRecords] = useState<Record<Widget, DashboardCacheRecord | null>>({
    marketSummary: null,
    topMovers: null,
    topNews: null,
  });
  const [loading, setLoading] = useState<DashboardLoadingFlags>(idle);
  const mounted = useRef(true);
  const flag = useCallback((name: keyof DashboardLoadingFlags, value: boolean) => {
    if (mounted.current) setLoading((old) => (old[name] === value ? old : { ...old, [name]: value }));
  }, []);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const refreshAccountOverview = useCallback(
    async ({ startup = false }: RefreshOptions = {}) => {
      const store = useAppStore.getState();
      const account = dashboardAccount(store.accounts);
      if (!account) {
        store.setAccountOverview(null);
        return;
      }
      if (account.alpaca_auth === 'oauth' && !usesOAuth(account) && !hasKeyPair(account)) {
        store.setAccountOverview(fallbackAccountOverview(account));
        return;
      }
      if (!hasCredentials(account)) {
        store.setAccountOverview(null);
        return;
      }
      flag('accountOverview', true);
      try {
        useAppStore.getState().setAccountOverview(await loadAccountOverview(account, startup));
      } catch (error) {
        console.warn('Dashboard account overview failed:', error instanceof Error ? error.message : String(error));
        useAppStore.getState().setAccountOverview(fallbackAccountOverview(account));
      } finally {
        flag('accountOverview', false);
      }
    },
    [flag],
  );

  const refreshMacro = useCallback(async () => {
    flag('macro', true);
    try {
      const parsed = parseMacroData(await getMacroData());
      const saved = await dashboardCaches.macro.save(parsed as unknown as Record<string, unknown>);
      if (mounted.current) setMacroData(saved as unknown as MacroData);
    } catch {
      // The macro card keeps what it shows.
    } finally {
      flag('macro', false);
    }
  }, [flag]);

  const refreshWidget = useCallback(
    async (widget: Widget, { startup = false }: RefreshOptions = {}) => {
      const account = dashboardAccount(useAppStore.getState().accounts);
      if (!hasCredentials(account)) return;
      const call = widgetCalls[widget];
      flag(widget, true);
      try {
        let answer: ProxyAnswer;
        if (usesOAuth(account)) {
          const auth = await resolveBrokerAuth(account);
          answer = await withBackendRetry(() => call.oauth(auth.oauthToken ?? ''), { startup });
        } else {
          answer = await withBackendRetry(() => call.keyPair(String(account.apiKey), String(account.secret)), { startup });
        }
        if (answer?.success !== true) return;
        const saved = await call.cache.save(answer);
        if (mounted.current) setRecords((old) => ({ ...old, [widget]: saved }));
      } finally {
        flag(widget, false);
      }
    },
    [flag],
  );

  const refreshMarketSummary = useCallback((o?: RefreshOptions) => refreshWidget('marketSummary', o), [refreshWidget]);
  const refreshTopMovers = useCallback((o?: RefreshOptions) => refreshWidget('topMovers', o), [refreshWidget]);
  const refreshTopNews = useCallback((o?: RefreshOptions) => refreshWidget('topNews', o), [refreshWidget]);

  const refreshMarketWidgets = useCallback(
    async (startup: boolean, live: () => boolean) => {
      if (!hasCredentials(dashboardAccount(useAppStore.getState().accounts))) return;
      await refreshMarketSummary({ startup });
      await pause(WIDGET_PAUSE_MS);
      if (!live()) return;
      await refreshTopMovers({ startup });
      await pause(WIDGET_PAUSE_MS);
      if (!live()) return;
      await refreshTopNews({ startup });
    },
    [refreshMarketSummary, refreshTopMovers, refreshTopNews],
  );

  const account = dashboardAccount(accounts);
  const accountCount = accounts.length;

  useEffect(() => {
    if (accountCount === 0) return;
    let live = true;
    const isLive = () => live && mounted.current;
    const quiet = (promise: Promise<unknown>) => promise.catch(() => undefined);

    void (async () => {
      const [summary, macro, movers, news] = await Promise.all(
        [dashboardCaches.marketSummary, dashboardCaches.macro, dashboardCaches.topMovers, dashboardCaches.topNews].map(
          (cache) => cache.get().catch(() => null),
        ),
      );
      if (isLive()) {
        if (isObject(macro)) setMacroData(macro as unknown as MacroData);
        setRecords((old) => ({
          marketSummary: isObject(summary) ? (summary as DashboardCacheRecord) : old.marketSummary,
          topMovers: isObject(movers) ? (movers as DashboardCacheRecord) : old.topMovers,
          topNews: isObject(news) ? (news as DashboardCacheRecord) : old.topNews,
        }));
      }
      await refreshAccountOverview({ startup: true });
      if (!isLive()) return;
      await refreshMacro();
      if (!isLive()) return;
      await quiet(refreshMarketWidgets(true, isLive));
    })();

    const timer = hasCredentials(account)
      ? setInterval(() => {
          void refreshMacro();
          void quiet(refreshMarketWidgets(false, isLive));
        }, DASHBOARD_REFRESH_MS)
      : undefined;

    return () => {
      live = false;
      clearInterval(timer);
      setLoading(idle);
    };
  }, [accountCount, account, refreshAccountOverview, refreshMacro, refreshMarketWidgets]);

  return {
    accounts,
    accountOverview: accountOverview ?? null,
    macroData,
    marketSummary: records.marketSummary,
    topMovers: records.topMovers,
    topNews: records.topNews,
    loading,
    refreshAccountOverview,
    refreshMacro,
    refreshMarketSummary,
    refreshTopMovers,
    refreshTopNews,
  };
}
