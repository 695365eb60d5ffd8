// The metrics of a backtest result and their texts, the account snapshot, and the equity series of the
// Performance section; the HTML report shows the same texts.
import { asList, readNumber, type ResultPayload } from './resultPayload';
import { isObject, formatFractionPercent, formatSignedUsd } from '../../frame';

export type MetricKind = 'pct' | 'money' | 'ratio' | 'exposure_pts';
export type MetricBadge = 'signed_pct' | 'signed_money' | 'info' | 'profit_factor' | null;

export interface ResultMetric {
  key: string;
  label: string;
  kind: MetricKind;
  badge: MetricBadge;
}

const metric = (key: string, label: string, kind: MetricKind, badge: MetricBadge = null): ResultMetric => ({
  key,
  label,
  kind,
  badge,
});

export const RESULT_METRICS: readonly ResultMetric[] = Object.freeze([
  metric('total_return', 'Total return', 'pct', 'signed_pct'),
  metric('total_pnl', 'Total P/L', 'money', 'signed_money'),
  metric('cagr', 'CAGR', 'pct', 'signed_pct'),
  metric('max_drawdown', 'Max drawdown', 'pct'),
  metric('volatility', 'Volatility', 'pct'),
  metric('sharpe_ratio', 'Sharpe', 'ratio', 'info'),
  metric('sortino_ratio', 'Sortino', 'ratio', 'info'),
  metric('calmar_ratio', 'Calmar', 'ratio', 'info'),
  metric('profit_factor', 'Profit factor', 'ratio', 'profit_factor'),
  metric('risk_adjusted_return', 'Risk-adj. return', 'ratio', 'info'),
  metric('average_trade_expectancy', 'Avg expectancy', 'money', 'signed_money'),
  metric('average_win', 'Average win', 'money', 'signed_money'),
  metric('average_loss', 'Average loss', 'money', 'signed_money'),
  metric('current_exposure', 'Current exposure', 'pct'),
  metric('average_exposure', 'Average exposure', 'exposure_pts'),
  metric('max_exposure', 'Max exposure', 'exposure_pts'),
]);

export type MetricTone = 'success' | 'error' | 'neutral' | 'info';

/** A metric's text, and the tone of its badge when it has one. */
export interface MetricCell {
  text: string;
  tone: MetricTone | null;
}

const ratioDigits = new Intl.NumberFormat('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 4 });
const factorDigits = new Intl.NumberFormat('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 3 });
const twoDigits = new Intl.NumberFormat('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 });

const isBlank = (value: unknown) => value === null || value === undefined || value === '';

/** Success above zero, error below, neutral within 1e-8 of it. */
export const signTone = (value: number): MetricTone =>
  Math.abs(value) < 1e-8 ? 'neutral' : value > 0 ? 'success' : 'error';

/** The text and badge tone of a metric value; "—" without a value. */
export function formatMetricCell(value: unknown, kind: MetricKind, badge: MetricBadge): MetricCell {
  if (isBlank(value)) return { text: '—', tone: null };
  const number = readNumber(value);
  if (badge === 'profit_factor') {
    if (number === Infinity) return { text: '∞', tone: 'success' };
    if (Number.isNaN(number)) return { text: String(value), tone: 'neutral' };
    const tone: MetricTone = Math.abs(number - 1) <= 1e-9 ? 'neutral' : number > 1 ? 'success' : 'error';
    return { text: Number.isFinite(number) ? factorDigits.format(number) : String(value), tone };
  }
  if (badge === 'info') {
    return { text: Number.isNaN(number) ? String(value) : ratioDigits.format(number), tone: 'info' };
  }
  if (badge === 'signed_pct' || badge === 'signed_money') {
    if (!Number.isFinite(number)) return { text: String(value), tone: 'neutral' };
    const text = badge === 'signed_pct' ? formatFractionPercent(number) : formatSignedUsd(number);
    return { text, tone: signTone(number) };
  }
  if (Number.isNaN(number)) return { text: String(value), tone: null };
  if (kind === 'pct') return { text: formatFractionPercent(number), tone: null };
  if (kind === 'exposure_pts') return { text: `${twoDigits.format(number)}%`, tone: null };
  return { text: ratioDigits.format(number), tone: null };
}

/** The report's text of a metric: the view's text without badge or colour. */
export const formatMetricText = (value: unknown, kind: MetricKind, badge: MetricBadge): string =>
  formatMetricCell(value, kind, badge).text;

/** The account snapshot: `account` when the payload has that key (even null), else `accounts`; objects only. */
export function accountSnapshot(payload: unknown): Record<string, unknown> | null {
  if (!isObject(payload)) return null;
  const value = Object.hasOwn(payload, 'account') ? payload.account : payload.accounts;
  return isObject(value) ? value : null;
}

/** The snapshot's metrics object; an array does not count. */
export const accountMetrics = (snapshot: Record<string, unknown> | null): Record<string, unknown> | null =>
  snapshot !== null && isObject(snapshot.metrics) ? snapshot.metrics : null;

/** The run's total return: the metric when finite, else realised P/L over the starting balance. */
export function totalReturnOf(snapshot: Record<string, unknown> | null): number | null {
  if (snapshot === null) return null;
  const metrics = accountMetrics(snapshot);
  const fromMetric = readNumber(metrics?.total_return);
  if (Number.isFinite(fromMetric)) return fromMetric;
  const start = readNumber(snapshot.starting_balance);
  const realized = readNumber(snapshot.realized_pnl);
  return Number.isFinite(start) && Number.isFinite(realized) && start > 0 ? realized / start : null;
}

export interface EquityPoint {
  label: string;
  value: number;
  secondaryValue?: number;
}

export const EQUITY_POINTS_MAX = 56;

const equityTime = new Intl.DateTimeFormat(undefined, {
  month: 'short',
  day: 'numeric',
  hour: '2-digit',
  minute: '2-digit',
});

/** At most 56 points of the equity history, with the balance only where snapshots show it apart from equity. */
export function buildEquitySeries(payload: ResultPayload): { points: EquityPoint[]; showSecondary: boolean } | null {
  const history = asList(payload.equity_history);
  if (history.length === 0) return null;
  const plain = typeof history[0] === 'number';
  const all: { equity: number; balance: number; time?: unknown }[] = [];
  for (const item of history) {
    if (plain) {
      const value = readNumber(item);
      if (Number.isFinite(value)) all.push({ equity: value, balance: value });
    } else if (isObject(item)) {
      const equity = readNumber(item.equity);
      const balance = readNumber(item.balance);
      if (Number.isFinite(equity) && Number.isFinite(balance)) all.push({ equity, balance, time: item.time });
    }
  }
  if (all.length === 0) return null;
  const kept =
    all.length <= EQUITY_POINTS_MAX
      ? all
      : Array.from(
          { length: EQUITY_POINTS_MAX },
          (_, k) => all[Math.round((k * (all.length - 1)) / (EQUITY_POINTS_MAX - 1))]!,
        );
  const showSecondary = !plain && kept.some((p) => Math.abs(p.equity - p.balance) > 1e-6);
  const points = kept.map((p, k) => {
    let label = String(k + 1);
    if (kept.length <= 28 && !isBlank(p.time)) {
      const date = new Date(p.time as string);
      if (!Number.isNaN(date.getTime())) label = equityTime.format(date);
    }
    return showSecondary ? { label, value: p.equity, secondaryValue: p.balance } : { label, value: p.equity };
  });
  return { points, showSecondary };
}
