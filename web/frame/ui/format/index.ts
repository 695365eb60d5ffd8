export {
  compactBadgeClass,
  DASH,
  formatFractionPercent,
  formatPlPercent,
  formatQuantity,
  formatShortDateTime,
  formatSignedUsd,
  formatUsd,
  profitLossClass,
  sideTone,
  toFiniteNumber,
  toPercentPoints,
  TradeTableStyles,
} from './tradeFormat';
export type { PlTone } from './tradeFormat';
export {
  formatAdaptiveDecimal,
  formatAgeSeconds,
  formatCompact,
  formatCount,
  formatDecimal,
  formatDollarDecimal,
  formatPercentPoints,
  numberOf,
} from './numberFormat';
export { formatCurrencyAmount } from './currencyAmount';
