// The chart tabs of the trading view: the tab strip and, for the active tab, its chart with the bars of the
// candle cache (a spinner while the first load runs, "Try again" after a failed one).

import { useMemo, useState } from 'react';
import { Button, Loader, Refresh } from '../../frame';
import { MainPriceChart } from '../chart/MainPriceChart';
import { buildTradeChips } from '../chart/tradeChips';
import { FundamentalsDialog } from '../fundamentals/FundamentalsDialog';
import { useFundamentalsDialogProps } from '../fundamentals/useFundamentalsDialogProps';
import { FundamentalsDialogTestHook } from '../fundamentals/FundamentalsDialogTestHook';
import { QuotePanel } from '../quote/QuotePanel';
import { useOpenOrdersContext } from '../trade/openOrders';
import { isEmptyChartAsset } from './chartTabs';
import { ChartTabStrip } from './tabStrip';
import { useChartTabBars } from './useChartTabBars';
import { useChartTabs } from './useChartTabs';
import { useTabFundamentals } from './useTabFundamentals';

export function ChartTabsArea() {
  const { tabs, activeTabId, activeTab, tabsScrollRef, sensors, closeTab, handleSelect, handleDragEnd } = useChartTabs();
  const { bars, loading, fetchFailed, loadMore, refresh } = useChartTabBars(activeTab);
  useTabFundamentals(activeTab);
  // The toolbar's fundamentals button opens the dialog; it follows the active tab while open.
  const [fundamentalsOpen, setFundamentalsOpen] = useState(false);
  const fundamentalsProps = useFundamentalsDialogProps();
  const asset = activeTab?.asset ?? '';
  const hasTicker = activeTab !== null && !isEmptyChartAsset(asset);
  const noTicker = asset === '' || asset.includes('Chart');
  // The account's positions and orders of the symbol; a fetch with new ones stores new lists.
  const { orders, positions } = useOpenOrdersContext();
  const tradeMarkers = useMemo(() => buildTradeChips(asset, positions, orders), [asset, positions, orders]);

  return (
    <div
      data-testid="chart-tabs-area"
      className="flex min-h-0 min-w-0 flex-1 flex-col overflow-hidden border border-[var(--color-border-standard)] bg-[var(--color-bg-card)]"
    >
      <ChartTabStrip
        tabs={tabs}
        activeTabId={activeTabId}
        tabsScrollRef={tabsScrollRef}
        sensors={sensors}
        closeTab={closeTab}
        handleSelect={handleSelect}
        handleDragEnd={handleDragEnd}
      />
      <div className="flex min-h-0 flex-1 flex-col overflow-y-auto">
        <QuotePanel />
        <FundamentalsDialogTestHook />
        <FundamentalsDialog open={fundamentalsOpen} onClose={() => setFundamentalsOpen(false)} {...fundamentalsProps} />
        {activeTab && (
          <div data-testid="chart-box" className="flex min-h-[300px] flex-1 flex-col">
            {fetchFailed && (
              <div className="flex justify-end px-2 pt-2">
                <Button
                  size="sm"
                  variant="secondary"
                  align="center"
                  icon={<Refresh size={16} />}
                  isLoading={loading}
                  onClick={refresh}
                >
                  Try again
                </Button>
              </div>
            )}
            {hasTicker && loading && bars.length === 0 && !fetchFailed ? (
              <div className="flex flex-1 items-center justify-center">
                <Loader variant="spinner" size="lg" color="info" />
              </div>
            ) : hasTicker ? (
              <MainPriceChart
                chartTabId={activeTab.tabId}
                chartAsset={asset}
                chartTimeframe={activeTab.timeframe || 'D1'}
                savedIndicators={activeTab.indicators ?? []}
                attachedOrvantelixAlgos={activeTab.orvantelixAlgos ?? []}
                bars={bars}
                onLoadMore={loadMore}
                onRefreshChart={refresh}
                chartRefreshing={loading}
                tradeMarkers={tradeMarkers}
                onOpenFundamentals={() => setFundamentalsOpen(true)}
              />
            ) : null}
            {noTicker && (
              <div className="flex flex-1 items-center justify-center text-[var(--color-text-secondary)]">
                Select a Ticker to see chart data.
              </div>
            )}
          </div>
        )}
      </div>
    </div>
  );
}
