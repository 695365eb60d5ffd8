// The head of the trading view's chart area: the active tab's symbol, price and change, the last bar and
// the 52-week range, the pinned fundamentals, the two clocks, the broker's latency and the market status.

import { useEffect, useMemo, useState } from 'react';
import { useAppStore, type TradingAccount, formatAgeSeconds, formatDecimal, formatDollarDecimal } from '../../frame';
import { activeTradingAccount, hasBrokerCredentials, tokenOptions } from '../data/hooks';
import { loadOhlc, loadQuotes } from '../data/loaders';
import { QuoteStore, StreamTimingStore, SymbolListStore } from '../data/marketStores';
import { OhlcCacheStore, selectCachedBars } from '../data/ohlcCache';
import { normalizeTimeframe } from '../data/timeframes';
import { formatSignedChange, formatSignedChangePercent } from '../fundamentals/fundamentalValues';
import { isEmptyChartAsset } from '../tabs/chartTabs';
import { PinnedFundamentalsStrip } from './PinnedFundamentalsStrip';
import {
  changeColor,
  fiftyTwoWeekRange,
  lookupSymbolName,
  priceAndChange,
  toneAgainst,
  usMarketStatus,
  type MarketStatus,
} from './quoteValues';
import { useChartTabStore } from '../tabs/chartTabStore';

const newYorkClock = new Intl.DateTimeFormat('en-US', {
  dateStyle: 'medium',
  timeStyle: 'medium',
  timeZone: 'America/New_York',
});
const utcClock = new Intl.DateTimeFormat('en-US', { dateStyle: 'medium', timeStyle: 'medium', timeZone: 'UTC' });

interface Clocks {
  now: number;
  newYork: string;
  utc: string;
  market: MarketStatus;
}

function readClocks(): Clocks {
  const now = new Date();
  return { now: now.getTime(), newYork: newYorkClock.format(now), utc: utcClock.format(now), market: usMarketStatus(now) };
}

/** Clocks and market status, refreshed every second from mount to unmount. */
function useClocks(): Clocks {
  const [clocks, setClocks] = useState(readClocks);
  useEffect(() => {
    const clockTimer = setInterval(() => setClocks(readClocks()), 1000);
    const statusTimer = setInterval(() => setClocks((old) => ({ ...old, market: usMarketStatus() })), 1000);
    return () => {
      clearInterval(clockTimer);
      clearInterval(statusTimer);
    };
  }, []);
  return clocks;
}

/** What the fetches depend on: changes of other account fields start nothing. */
function credentialKey(account: TradingAccount | undefined): string {
  if (!hasBrokerCredentials(account)) return '';
  return JSON.stringify([account.id, account.apiKey, account.secret, account.alpaca_auth, account.zv_oauth_link_id]);
}

function currentAccount(): TradingAccount | undefined {
  const account = activeTradingAccount(useAppStore.getState().accounts);
  return hasBrokerCredentials(account) ? account : undefined;
}

async function credentialsOf(account: TradingAccount) {
  return {
    apiKey: String(account.apiKey ?? ''),
    secret: String(account.secret ?? ''),
    options: { oauthToken: (await tokenOptions(account)).oauthToken ?? null },
  };
}

function Figure({ label, value, color }: { label: string; value: number | null; color: string }) {
  return (
    <div className="flex gap-2">
      <span>{label}</span>
      <span className="tabular-nums" style={{ color }}>
        {formatDecimal(value)}
      </span>
    </div>
  );
}

export function QuotePanel({ className = '' }: { className?: string }) {
  const chartTabs = useChartTabStore((s) => s.chartTabs);
  const activeChartTabId = useChartTabStore((s) => s.activeChartTabId);
  const accounts = useAppStore((s) => s.accounts);
  const equitySymbols = SymbolListStore((s) => s.equitySymbols);
  const cryptoSymbols = SymbolListStore((s) => s.cryptoSymbols);
  const quotes = QuoteStore((s) => s.quotes);
  const latencyMs = StreamTimingStore((s) => s.quoteAlpacaRequestMs);
  const lastTickAt = StreamTimingStore((s) => s.lastStreamTickReceivedAt);
  const clocks = useClocks();

  const tab = chartTabs.find((t) => t.tabId === activeChartTabId);
  const asset = typeof tab?.asset === 'string' ? tab.asset : '';
  const hasTicker = tab !== undefined && !isEmptyChartAsset(asset);
  const assetType = asset.includes('/') ? 'crypto' : 'equity';
  const timeframe = tab?.timeframe || 'D1';
  const tabBars = OhlcCacheStore((s) => selectCachedBars(s, asset, timeframe));
  const dailyBars = OhlcCacheStore((s) => selectCachedBars(s, asset, 'D1'));
  const credentials = credentialKey(activeTradingAccount(accounts));

  useEffect(() => {
    if (!hasTicker || credentials === '') return;
    const account = currentAccount();
    if (!account) return;
    void (async () => {
      const { apiKey, secret, options } = await credentialsOf(account);
      const result = await loadQuotes(apiKey, secret, [asset], assetType, options);
      if (Object.keys(result.quotes).length > 0) QuoteStore.getState().mergeQuotes(result.quotes);
    })().catch(() => undefined);
  }, [hasTicker, asset, assetType, credentials]);

  const dailyCount = dailyBars.length;
  useEffect(() => {
    if (!hasTicker || credentials === '' || normalizeTimeframe(timeframe) === '1D' || dailyCount > 0) return;
    const account = currentAccount();
    if (!account) return;
    void (async () => {
      const { apiKey, secret, options } = await credentialsOf(account);
      await loadOhlc(apiKey, secret, asset, '1D', assetType, options);
    })().catch(() => undefined);
  }, [hasTicker, asset, assetType, timeframe, dailyCount, credentials]);

  const lastBar = tabBars.length > 0 ? tabBars[tabBars.length - 1] : undefined;
  const quoteEntry = hasTicker ? quotes[asset.trim().toUpperCase()] : undefined;
  const { price, change, changePercent } = priceAndChange(lastBar, quoteEntry);
  const range = useMemo(() => fiftyTwoWeekRange(dailyBars), [dailyBars]);

  if (!hasTicker) return <div data-testid="quote-panel" className={className} />;

  const name = lookupSymbolName(asset, equitySymbols, cryptoSymbols);
  const changeText = formatSignedChange(change);
  const percentText = formatSignedChangePercent(changePercent);
  const moveColor = changeColor(change);
  const tickAge = lastTickAt === null ? null : formatAgeSeconds(clocks.now - lastTickAt);

  return (
    <div data-testid="quote-panel" className={`relative z-10 flex flex-col gap-1 px-3 py-2 ${className}`}>
      <div className="flex min-w-0 items-baseline gap-2">
        <span data-testid="quote-ticker" className="font-bold">
          {asset}
        </span>
        {name && (
          <span className="truncate text-xs text-[var(--color-text-secondary)]" data-testid="quote-name">
            {name}
          </span>
        )}
      </div>
      <div className="flex min-w-0 flex-wrap items-center gap-6">
        <div className="flex items-center gap-3">
          <span data-testid="quote-price" className="text-3xl font-bold tabular-nums" style={{ color: moveColor }}>
            {formatDollarDecimal(price)}
          </span>
          {(changeText !== null || percentText !== null) && (
            <div className="flex flex-col text-xs tabular-nums" style={{ color: moveColor }}>
              {changeText !== null && <span data-testid="quote-change">{changeText}</span>}
              {percentText !== null && <span data-testid="quote-change-percent">{percentText}</span>}
            </div>
          )}
        </div>
        {lastBar && (
          <div className="flex gap-4 text-xs text-[var(--color-text-tertiary)]" data-testid="quote-bar-figures">
            <div className="flex flex-col">
              <Figure label="Open" value={lastBar.o ?? null} color={toneAgainst(lastBar.o ?? null, price)} />
              <Figure label="Low" value={lastBar.l ?? null} color={toneAgainst(lastBar.l ?? null, price)} />
              <Figure label="High" value={lastBar.h ?? null} color={toneAgainst(lastBar.h ?? null, price)} />
            </div>
            <div className="flex flex-col">
              {range.low !== null && <Figure label="52W Low" value={range.low} color={toneAgainst(range.low, price)} />}
              {range.high !== null && <Figure label="52W High" value={range.high} color={toneAgainst(range.high, price)} />}
            </div>
          </div>
        )}
        {assetType === 'equity' && (
          <div className="min-w-0 flex-1">
            <PinnedFundamentalsStrip />
          </div>
        )}
      </div>
      <div className="text-xs text-[var(--color-text-tertiary)]" data-testid="quote-footer">
        <span data-testid="quote-clock-ny">New York {clocks.newYork}</span>
        {' · '}
        <span data-testid="quote-clock-utc">Alpaca (UTC) {clocks.utc}</span>
        {' · '}
        <span title="Round-trip latency"> {latencyMs === null ? '—' : `${latencyMs}ms`}</span>
        {tickAge !== null && (
          <>
            {' · '}
            <span title="Time since this tab received the last live price update.">last tick arrived {tickAge}s ago</span>
          </>
        )}
        {assetType === 'equity' && (
          <>
            {' · '}
            Market{' '}
            <span
              data-testid="quote-market-status"
              className="font-bold"
              style={{ color: clocks.market === 'Open' ? 'var(--color-success)' : 'var(--color-error)' }}
            >
              {clocks.market}
            </span>
          </>
        )}
      </div>
    </div>
  );
}
