// What the chart toolbar hands the fundamentals dialog for the active tab: its id, ticker and override,
// the company name from the symbol lists and the price of the last cached bar, else of the quote.

import { QuoteStore, SymbolListStore } from '../data/marketStores';
import { OhlcCacheStore, selectCachedBars } from '../data/ohlcCache';
import { lookupSymbolName, readQuote } from '../quote/quoteValues';
import type { FundamentalsDialogProps } from './FundamentalsDialog';
import { useChartTabStore } from '../tabs/chartTabStore';

export type FundamentalsDialogTabProps = Omit<FundamentalsDialogProps, 'open' | 'onClose'>;

export function useFundamentalsDialogProps(): FundamentalsDialogTabProps {
  const tab = useChartTabStore((s) => s.chartTabs.find((t) => t.tabId === s.activeChartTabId));
  const asset = typeof tab?.asset === 'string' ? tab.asset.trim() : '';
  const override = typeof tab?.fundamentalsSymbolOverride === 'string' ? tab.fundamentalsSymbolOverride.trim() : '';
  const bars = OhlcCacheStore((s) => selectCachedBars(s, asset, tab?.timeframe || 'D1'));
  const quote = QuoteStore((s) => (asset === '' ? undefined : s.quotes[asset.toUpperCase()]));
  const equity = SymbolListStore((s) => s.equitySymbols);
  const crypto = SymbolListStore((s) => s.cryptoSymbols);
  const close = bars.length > 0 ? bars[bars.length - 1]!.c : undefined;
  return {
    chartTabId: tab?.tabId ?? null,
    ticker: asset === '' ? null : asset,
    fundamentalsSymbolOverride: override === '' ? null : override,
    companyName: lookupSymbolName(asset, equity, crypto),
    currentPrice: typeof close === 'number' && Number.isFinite(close) ? close : readQuote(quote).price,
  };
}
