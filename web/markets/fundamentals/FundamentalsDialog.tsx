// The full-size fundamentals dialog of a chart tab: the three statements, the earnings and the factor
// exposure of the tab's fundamentals symbol, with the picker that overrides that symbol.

import { useState, type ComponentType } from 'react';
import { Button, Edit2, Modal, Tabs, formatDollarDecimal } from '../../frame';
import { FamaFrenchExposurePanel } from '../factors/FamaFrenchExposurePanel';
import {
  BalanceSheetView,
  CashFlowView,
  EarningsView,
  IncomeStatementView,
  type StatementViewProps,
} from './FundamentalsPanel';
import { FundamentalsSymbolPicker } from './FundamentalsSymbolPicker';
import { FundamentalsDialogStyles } from './fundamentalsStyles';
import type { ParsedFundamentals } from './parseFundamentals';
import { useChartTabStore } from '../tabs/chartTabStore';
import { useAssetDataStore } from '../data/assetDataStore';

export type FundamentalsTabId = 'balanceSheet' | 'cashFlow' | 'incomeStatement' | 'earnings' | 'factorExposure';

export const FUNDAMENTALS_DIALOG_TABS: readonly { id: FundamentalsTabId; label: string }[] = [
  { id: 'balanceSheet', label: 'Balance Sheet' },
  { id: 'cashFlow', label: 'Cash Flow' },
  { id: 'incomeStatement', label: 'Income Statement' },
  { id: 'earnings', label: 'Earnings' },
  { id: 'factorExposure', label: 'Factor Exposure' },
];

const STATEMENT_VIEWS: Record<Exclude<FundamentalsTabId, 'factorExposure'>, ComponentType<StatementViewProps>> = {
  balanceSheet: BalanceSheetView,
  cashFlow: CashFlowView,
  incomeStatement: IncomeStatementView,
  earnings: EarningsView,
};

const trimmedOrEmpty = (value: unknown): string => (typeof value === 'string' ? value.trim() : '');

/** The title: ticker, name and price as far as they are known, joined by " · ". */
export function fundamentalsDialogTitle(ticker: string, name: string, currentPrice: unknown): string {
  const price = `Price: ${formatDollarDecimal(currentPrice)}`;
  return [ticker, name, price].filter((part) => part !== '').join(' · ');
}

export function fundamentalsDialogDescription(symbol: string, hasOverride: boolean): string | undefined {
  if (symbol === '') return undefined;
  return `Fundamentals symbol: ${symbol}${hasOverride ? ' (manual override).' : ' (auto-detected).'}`;
}

export interface FundamentalsDialogProps {
  open: boolean;
  onClose: () => void;
  chartTabId?: string | null;
  ticker?: string | null;
  fundamentalsSymbolOverride?: string | null;
  companyName?: string | null;
  currentPrice?: number | null;
}

/**
 * Renders nothing while closed, but keeps its active tab: the chart toolbar keeps the dialog mounted so
 * that reopening shows the tab that was open last.
 */
export function FundamentalsDialog({
  open,
  onClose,
  chartTabId = null,
  ticker = null,
  fundamentalsSymbolOverride = null,
  companyName = null,
  currentPrice = null,
}: FundamentalsDialogProps) {
  const [activeTab, setActiveTab] = useState<FundamentalsTabId>('balanceSheet');
  const [pickerOpen, setPickerOpen] = useState(false);
  const fundamentalsByAsset = useAssetDataStore((s) => s.fundamentalsByAsset);
  const setChartTabFundamentalsSymbol = useChartTabStore((s) => s.setChartTabFundamentalsSymbol);

  if (!open) return null;

  const tickerText = trimmedOrEmpty(ticker).toUpperCase();
  const override = trimmedOrEmpty(fundamentalsSymbolOverride);
  const fundamentalsSymbol = override !== '' ? override : trimmedOrEmpty(ticker);
  const record = (fundamentalsSymbol === '' ? null : fundamentalsByAsset[fundamentalsSymbol.toUpperCase()]) ?? null;
  const parsed = record as ParsedFundamentals | null;
  const name = trimmedOrEmpty(parsed?.entityName) || trimmedOrEmpty(companyName);
  const title = fundamentalsDialogTitle(tickerText, name, currentPrice);
  const description = fundamentalsDialogDescription(fundamentalsSymbol, override !== '');
  const styles = FundamentalsDialogStyles;
  const View = activeTab === 'factorExposure' ? null : STATEMENT_VIEWS[activeTab];

  return (
    <>
      <Modal
        open
        onClose={onClose}
        size="full"
        className={`${styles.panel} ${styles.closeButton}`}
        bodyClassName={styles.body}
      >
        <div className="flex flex-col gap-1">
          <div className={styles.titleRow}>
            <Button
              size="xs"
              variant="tertiary"
              iconOnly
              icon={<Edit2 size={14} />}
              title="Change fundamentals symbol"
              aria-label="Change fundamentals symbol"
              onClick={() => setPickerOpen(true)}
            />
            <h2 className={styles.titleText} data-testid="fundamentals-title">
              {title}
            </h2>
          </div>
          {description && (
            <p className={styles.description} data-testid="fundamentals-description">
              {description}
            </p>
          )}
        </div>
        <Tabs
          variant="accent"
          size="sm"
          className={styles.tabStrip}
          items={FUNDAMENTALS_DIALOG_TABS.map((tab) => ({ key: tab.id, label: tab.label }))}
          activeKey={activeTab}
          onChange={(key) => setActiveTab(key as FundamentalsTabId)}
        />
        <div role="tabpanel" className={styles.tabPanel} key={activeTab}>
          {View ? (
            <View fundamentalsParsed={parsed} styles={styles} />
          ) : (
            <FamaFrenchExposurePanel fundamentalsSymbol={fundamentalsSymbol} styles={styles} />
          )}
        </div>
      </Modal>
      <FundamentalsSymbolPicker
        open={pickerOpen}
        onClose={() => setPickerOpen(false)}
        currentSymbol={fundamentalsSymbol}
        autoSymbol={trimmedOrEmpty(ticker)}
        hasOverride={override !== ''}
        onSave={(symbol) => {
          if (chartTabId) setChartTabFundamentalsSymbol(chartTabId, symbol);
        }}
      />
    </>
  );
}
