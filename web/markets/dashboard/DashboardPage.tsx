import { useNavigate } from 'react-router';
import { NoTradingAccountsEmptyState, TrendDown, TrendUp } from '../../frame';
import { openSymbolInChartTab } from '../tabs/showSymbol';
import type { MarketRow } from './treemap';
import { useDashboardData } from './useDashboardData';
import { AccountOverviewCard, MacroIndicatorsCard, MarketOverviewCard, TopMoversCard, TopNewsCard } from './widgets';

const listOf = <T,>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);

/** The page of route "/": six cards of the active account's data. */
export function DashboardPage() {
  const data = useDashboardData();
  const navigate = useNavigate();
  if (data.accounts.length === 0) return <NoTradingAccountsEmptyState />;

  const onSymbolClick = async (symbol: string) => {
    try {
      await openSymbolInChartTab(symbol, 'D1');
    } catch (error) {
      console.warn('Could not open the symbol in a chart tab:', error instanceof Error ? error.message : String(error));
    }
    void navigate('/trade');
  };
  const click = (symbol: string) => void onSymbolClick(symbol);

  return (
    <section
      aria-label="Dashboard"
      className="grid min-h-0 flex-1 grid-cols-1 gap-2 overflow-auto pb-2 xl:grid-cols-10 xl:grid-rows-2 xl:overflow-hidden"
    >
      <div className="flex min-h-0 flex-col xl:col-span-4 [&>section]:flex-1">
        <AccountOverviewCard
          overview={data.accountOverview}
          loading={data.loading.accountOverview}
          onRefresh={() => void data.refreshAccountOverview()}
        />
      </div>
      <div className="flex min-h-0 flex-col xl:col-span-3 [&>section]:flex-1">
        <MacroIndicatorsCard
          rows={data.macroData?.rows ?? []}
          updatedAt={data.macroData?.updatedAt ?? null}
          loading={data.loading.macro}
          hasLoadedOnce={data.macroData !== null}
          onRefresh={() => void data.refreshMacro()}
        />
      </div>
      <div className="flex min-h-0 flex-col xl:col-span-3 [&>section]:flex-1">
        <TopNewsCard
          news={data.topNews?.news}
          loading={data.loading.topNews}
          hasLoadedOnce={data.topNews !== null}
          onRefresh={() => void data.refreshTopNews().catch(() => undefined)}
        />
      </div>
      <div className="flex min-h-0 flex-col xl:col-span-4 [&>section]:flex-1">
        <MarketOverviewCard
          rows={listOf<MarketRow>(data.marketSummary?.rows)}
          loading={data.loading.marketSummary}
          hasLoadedOnce={data.marketSummary !== null}
          onRefresh={() => void data.refreshMarketSummary().catch(() => undefined)}
          onSymbolClick={click}
        />
      </div>
      <div className="flex min-h-0 flex-col xl:col-span-3 [&>section]:flex-1">
        <TopMoversCard
          title="Top Gainers"
          rows={listOf(data.topMovers?.gainers)}
          positive
          icon={TrendUp}
          loading={data.loading.topMovers}
          hasLoadedOnce={data.topMovers !== null}
          onRefresh={() => void data.refreshTopMovers().catch(() => undefined)}
          onSymbolClick={click}
        />
      </div>
      <div className="flex min-h-0 flex-col xl:col-span-3 [&>section]:flex-1">
        <TopMoversCard
          title="Top Losers"
          rows={listOf(data.topMovers?.losers)}
          positive={false}
          icon={TrendDown}
          loading={data.loading.topMovers}
          hasLoadedOnce={data.topMovers !== null}
          onRefresh={() => void data.refreshTopMovers().catch(() => undefined)}
          onSymbolClick={click}
        />
      </div>
    </section>
  );
}
