import { CodeBlock } from '../CodeBlock';
import { ArticleFrame, C, DocIntro, DocSection, FieldGroupLabel, PillRow, type ArticleProps } from '../articleParts';
import { docStyles } from '../docStyles';

export const fundamentalsTablePaths = [
  'balanceSheet.quarterly',
  'balanceSheet.yearly',
  'cashFlow.quarterly',
  'cashFlow.yearly',
  'incomeStatement.quarterly',
  'incomeStatement.yearly',
  'earnings.History',
  'earnings.Trend',
  'earnings.Annual',
] as const;

/** The field names of each fundamentals sub-table, in display order; some names occur in several groups. */
export const fundamentalsFieldGroups: readonly { title: string; fields: readonly string[] }[] = [
  {
    title: 'Balance Sheet',
    fields: [
      'accountsPayable',
      'accumulatedAmortization',
      'accumulatedDepreciation',
      'accumulatedOtherComprehensiveIncome',
      'additionalPaidInCapital',
      'capitalLeaseObligations',
      'capitalStock',
      'capitalSurpluse',
      'cash',
      'cashAndEquivalents',
      'cashAndShortTermInvestments',
      'commonStock',
      'commonStockSharesOutstanding',
      'commonStockTotalEquity',
      'currency_symbol',
      'currentDeferredRevenue',
      'date',
      'deferredLongTermAssetCharges',
      'deferredLongTermLiab',
      'earningAssets',
      'filing_date',
      'goodWill',
      'intangibleAssets',
      'inventory',
      'liabilitiesAndStockholdersEquity',
      'longTermDebt',
      'longTermDebtTotal',
      'longTermInvestments',
      'negativeGoodwill',
      'netDebt',
      'netInvestedCapital',
      'netReceivables',
      'netTangibleAssets',
      'netWorkingCapital',
      'noncontrollingInterestInConsolidatedEntity',
      'nonCurrrentAssetsOther',
      'nonCurrentAssetsTotal',
      'nonCurrentLiabilitiesOther',
      'nonCurrentLiabilitiesTotal',
      'otherAssets',
      'otherCurrentAssets',
      'otherCurrentLiab',
      'otherLiab',
      'otherStockholderEquity',
      'preferredStockRedeemable',
      'preferredStockTotalEquity',
      'propertyPlantAndEquipmentGross',
      'propertyPlantAndEquipmentNet',
      'propertyPlantEquipment',
      'retainedEarnings',
      'retainedEarningsTotalEquity',
      'shortLongTermDebt',
      'shortLongTermDebtTotal',
      'shortTermDebt',
      'shortTermInvestments',
      'temporaryEquityRedeemableNoncontrollingInterests',
      'totalAssets',
      'totalCurrentAssets',
      'totalCurrentLiabilities',
      'totalLiab',
      'totalPermanentEquity',
      'totalStockholderEquity',
      'treasuryStock',
      'warrants',
    ],
  },
  {
    title: 'Cash Flow',
    fields: [
      'beginPeriodCashFlow',
      'capitalExpenditures',
      'cashAndCashEquivalentsChanges',
      'cashFlowsOtherOperating',
      'changeInCash',
      'changeInWorkingCapital',
      'changeReceivables',
      'changeToAccountReceivables',
      'changeToInventory',
      'changeToLiabilities',
      'changeToNetincome',
      'changeToOperatingActivities',
      'currency_symbol',
      'date',
      'depreciation',
      'dividendsPaid',
      'endPeriodCashFlow',
      'exchangeRateChanges',
      'filing_date',
      'freeCashFlow',
      'investments',
      'issuanceOfCapitalStock',
      'netBorrowings',
      'netIncome',
      'otherCashflowsFromFinancingActivities',
      'otherCashflowsFromInvestingActivities',
      'otherNonCashItems',
      'salePurchaseOfStock',
      'stockBasedCompensation',
      'totalCashflowsFromInvestingActivities',
      'totalCashFromFinancingActivities',
      'totalCashFromOperatingActivities',
    ],
  },
  {
    title: 'Income Statement',
    fields: [
      'costOfRevenue',
      'currency_symbol',
      'date',
      'depreciationAndAmortization',
      'discontinuedOperations',
      'effectOfAccountingCharges',
      'ebit',
      'ebitda',
      'extraordinaryItems',
      'filing_date',
      'grossProfit',
      'incomeBeforeTax',
      'incomeTaxExpense',
      'interestExpense',
      'interestIncome',
      'minorityInterest',
      'netIncome',
      'netIncomeApplicableToCommonShares',
      'netIncomeFromContinuingOps',
      'netInterestIncome',
      'nonOperatingIncomeNetOther',
      'nonRecurring',
      'operatingIncome',
      'otherItems',
      'otherOperatingExpenses',
      'preferredStockAndOtherAdjustments',
      'reconciledDepreciation',
      'researchDevelopment',
      'sellingAndMarketingExpenses',
      'sellingGeneralAdministrative',
      'taxProvision',
      'totalOperatingExpenses',
      'totalOtherIncomeExpenseNet',
      'totalRevenue',
    ],
  },
  {
    title: 'Earnings History',
    fields: [
      'beforeAfterMarket',
      'currency',
      'date',
      'epsActual',
      'epsEstimate',
      'epsDifference',
      'reportDate',
      'surprisePercent',
    ],
  },
  {
    title: 'Earnings Trend',
    fields: [
      'date',
      'period',
      'growth',
      'earningsEstimateAvg',
      'earningsEstimateLow',
      'earningsEstimateHigh',
      'earningsEstimateYearAgoEps',
      'earningsEstimateNumberOfAnalysts',
      'earningsEstimateGrowth',
      'revenueEstimateAvg',
      'revenueEstimateLow',
      'revenueEstimateHigh',
      'revenueEstimateYearAgoEps',
      'revenueEstimateNumberOfAnalysts',
      'revenueEstimateGrowth',
      'epsTrendCurrent',
      'epsTrend7daysAgo',
      'epsTrend30daysAgo',
      'epsTrend60daysAgo',
      'epsTrend90daysAgo',
      'epsRevisionsUpLast7days',
      'epsRevisionsUpLast30days',
      'epsRevisionsDownLast7days',
      'epsRevisionsDownLast30days',
    ],
  },
  {
    title: 'Earnings Annual',
    fields: ['date', 'epsActual'],
  },
];

export const fundamentalsQuickStartCode = `from orvantelix.fundamentals import ZvFundamentals

f = ZvFundamentals(token, "fundamentals/9VC.XETRA.json.gz")

latest_assets = f.tables["balanceSheet.quarterly"]["totalAssets"][0]
prior_assets = f.tables["balanceSheet.quarterly"]["totalAssets"][1]
same_latest = f.lists["balanceSheet.quarterly.totalAssets"][0]
tree = f.raw
`;

export const fundamentalsBacktestCode = `def on_bar(bar_index, bar, fundamentals=None):
    if fundamentals is None:
        return
    snapshot = fundamentals.current(bar["t"])
    balance = (snapshot or {}).get("balanceSheet", {}).get("quarterly", {})
    total_assets = balance.get("totalAssets")

    prior = fundamentals.get_data_with_offset(bar["t"], 1)
    prior_balance = (prior or {}).get("balanceSheet", {}).get("quarterly", {})
`;

export function FundamentalsArticle({ onBack }: ArticleProps) {
  return (
    <ArticleFrame onBack={onBack}>
      <DocIntro label="Fundamentals">
        <C>ZvFundamentals</C> loads fundamentals data from the Orvantelix catalogue and exposes each date-keyed section as
        aligned lists, so that the data can be indexed newest-first like OHLCV.
      </DocIntro>
      <DocSection title="What It Provides">
        <ul>
          <li>
            <C>raw</C> keeps the whole decoded fundamentals JSON tree.
          </li>
          <li>
            <C>tables</C> exposes <C>DateKeyedTable</C> objects by dotted path.
          </li>
          <li>
            <C>lists</C> flattens the fields to keys such as <C>balanceSheet.quarterly.totalAssets</C>.
          </li>
          <li>
            <C>periods[0]</C> and index <C>[0]</C> of every column refer to the most recent eligible period.
          </li>
        </ul>
      </DocSection>
      <DocSection title="Quick Start">
        <CodeBlock tight>{fundamentalsQuickStartCode}</CodeBlock>
      </DocSection>
      <DocSection title="Core API Surface">
        <ul>
          <li>
            <C>ZvFundamentals(token, symbol)</C> loads the bundle once during initialisation.
          </li>
          <li>
            <C>table(path)</C> returns one <C>DateKeyedTable</C>, such as <C>balanceSheet.quarterly</C>.
          </li>
          <li>
            <C>fundamentals_payload_for_bar(zv, bar_time)</C> returns the as-of snapshot for a bar.
          </li>
          <li>
            <C>get_data_with_offset(bar_time, offset)</C> returns earlier eligible periods, per sub-table.
          </li>
        </ul>
      </DocSection>
      <DocSection title="Available Table Paths">
        <PillRow items={fundamentalsTablePaths} />
      </DocSection>
      <DocSection title="Backtest Usage">
        <p>
          When the backtest configuration includes fundamentals sources and a token, the engine passes a{' '}
          <C>BacktestFundamentals</C> wrapper into <C>on_tick</C> and <C>on_bar</C>. <C>current(bar[&quot;t&quot;])</C> gives
          the active snapshot and <C>get_data_with_offset(bar[&quot;t&quot;], 1)</C> the prior period. For end-of-run price
          series (such as the marks for metrics) use <C>on_finish(bars, …)</C> as the Life Cycle and OHLCV articles describe,
          not <C>zv_ohlcv</C>.
        </p>
        <CodeBlock>{fundamentalsBacktestCode}</CodeBlock>
      </DocSection>
      <DocSection title="Fields">
        <div className={docStyles.fieldGroups}>
          {fundamentalsFieldGroups.map((group) => (
            <div key={group.title}>
              <FieldGroupLabel>{group.title}</FieldGroupLabel>
              <PillRow items={group.fields} />
            </div>
          ))}
        </div>
      </DocSection>
      <DocSection title="Important Notes">
        <ul>
          <li>
            Values often arrive as strings in JSON and may be <C>None</C> after decoding.
          </li>
          <li>Each sub-table is indexed independently when offsets are used.</li>
          <li>
            <C>fundamentals</C> is <C>None</C> in backtests unless fundamentals are configured.
          </li>
          <li>
            <C>sorted(f.lists.keys())</C> or <C>sorted(t.columns.keys())</C> lists the fields present at run time.
          </li>
        </ul>
      </DocSection>
    </ArticleFrame>
  );
}
