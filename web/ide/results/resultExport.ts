// Saving a backtest result: the closed trades as CSV, and the whole result as one self-contained HTML report
// with the equity chart and the price charts embedded as PNG images.
import { chartTooltipBackground } from '../../markets';
import { csvCell, saveExportFile, isObject, formatQuantity, formatSignedUsd, formatUsd } from '../../frame';
import { accountMetrics, accountSnapshot, formatMetricText, RESULT_METRICS } from './resultMetrics';
import { asList, entryEventNumber, exitEventNumber, type ResultPayload } from './resultPayload';

export const CLOSED_TRADES_CSV_COLUMNS = Object.freeze([
  'position_id',
  'symbol',
  'side',
  'qty',
  'entry_price',
  'exit_price',
  'entry_time',
  'exit_time',
  'realized_pnl',
] as const);

const CSV_MEDIA_TYPE = 'text/csv;charset=utf-8;';
const HTML_MEDIA_TYPE = 'text/html;charset=utf-8';

/** The UTC time as yyyy-mm-ddThh-mm-ss-mmmZ, for file names. */
export const exportTimestamp = (now: Date = new Date()): string => now.toISOString().replace(/[:.]/g, '-');

/** The CSV text of the closed trades, without byte-order mark: header and one line per trade, CR LF between. */
export function closedTradesCsvText(trades: readonly unknown[]): string {
  const lines = new Array<string>(trades.length + 1);
  lines[0] = CLOSED_TRADES_CSV_COLUMNS.join(',');
  for (let i = 0; i < trades.length; i++) {
    const trade = isObject(trades[i]) ? (trades[i] as Record<string, unknown>) : {};
    let line = csvCell(trade[CLOSED_TRADES_CSV_COLUMNS[0]]);
    for (let c = 1; c < CLOSED_TRADES_CSV_COLUMNS.length; c++) line += `,${csvCell(trade[CLOSED_TRADES_CSV_COLUMNS[c]!])}`;
    lines[i + 1] = line;
  }
  return lines.join('\r\n');
}

/** Saves the closed trades as a CSV file with a byte-order mark; nothing for an empty list. */
export async function exportClosedTradesCsv(trades: readonly unknown[], now: Date = new Date()): Promise<void> {
  if (!Array.isArray(trades) || trades.length === 0) return;
  await saveExportFile(`\uFEFF${closedTradesCsvText(trades)}`, `backtest-closed-trades-${exportTimestamp(now)}.csv`, {
    description: 'Comma-separated values',
    mediaType: CSV_MEDIA_TYPE,
    extension: '.csv',
  });
}

/** Saves the report document (UTF-8, no byte-order mark). */
export const saveBacktestReportHtml = (html: string, fileName: string): Promise<void> =>
  saveExportFile(html, fileName, { description: 'HTML document', mediaType: HTML_MEDIA_TYPE, extension: '.html' });

const HTML_SPECIAL = /[&<>"]/;

export function escapeHtml(value: unknown): string {
  if (value === null || value === undefined) return '';
  const text = String(value);
  // Most cells hold nothing to escape: one test spares four replacements per cell of a long report.
  if (!HTML_SPECIAL.test(text)) return text;
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

const shortDateTime = new Intl.DateTimeFormat(undefined, { dateStyle: 'short', timeStyle: 'short' });
const longDateShortTime = new Intl.DateTimeFormat(undefined, { dateStyle: 'long', timeStyle: 'short' });

/** A trade time in the user's locale (short date, short time); "—" when missing or not a date. */
export function formatTradeTime(value: unknown): string {
  if (value === null || value === undefined || value === '') return '—';
  const date = new Date(value as string);
  return Number.isNaN(date.getTime()) ? '—' : shortDateTime.format(date);
}

/** A PNG image of one price chart. */
export interface ChartImage {
  label: string;
  dataUrl: string;
}

export interface BacktestReportInput {
  reportTitle: string;
  payload: ResultPayload;
  ohlcvCharts: readonly ChartImage[];
  equityDataUrl: string | null;
  generatedAt: Date;
}

const REPORT_STYLE = `
:root{color-scheme:dark}
body{font-family:system-ui,Segoe UI,Roboto,sans-serif;margin:0;padding:24px;background:#0f1419;color:#e6edf3;line-height:1.45}
h1{font-size:1.35rem;margin:0 0 4px}
h2,h3{font-size:.75rem;text-transform:uppercase;letter-spacing:.08em;color:#8b949e;margin:24px 0 8px}
.meta,.muted{color:#8b949e}
.chart-block{margin:0 0 16px}
.chart-block figcaption{font-size:.75rem;color:#8b949e;margin-bottom:4px}
.chart-block img{max-width:100%;height:auto;border:1px solid #30363d;border-radius:6px;background:#161b22}
.grid3{display:grid;grid-template-columns:repeat(auto-fill,minmax(160px,1fr));gap:12px}
.grid-metrics{display:grid;grid-template-columns:repeat(auto-fill,minmax(140px,1fr));gap:10px}
.stat-label{font-size:.68rem;text-transform:uppercase;letter-spacing:.06em;color:#8b949e}
.stat-val{font-size:.85rem;font-weight:500}
table.trades{width:100%;border-collapse:collapse}
table.trades th,table.trades td{border:1px solid #30363d;padding:6px 8px;text-align:left}
table.trades th{background:#161b22;font-size:.7rem;text-transform:uppercase;color:#8b949e}
table.trades td.num{font-variant-numeric:tabular-nums}
table.trades tbody tr:nth-child(even){background:rgba(255,255,255,0.02)}
`;

const figure = (caption: string, dataUrl: string) =>
  `<figure class="chart-block"><figcaption>${caption}</figcaption><img src="${dataUrl}" alt="" width="900"></figure>`;

const stat = (label: string, value: string, cls = 'grid-cell') =>
  `<div class="${cls}"><div class="stat-label">${escapeHtml(label)}</div><div class="stat-val">${escapeHtml(value)}</div></div>`;

function tradeRows(trades: readonly unknown[]): string {
  const parts = new Array<string>(trades.length);
  for (let i = 0; i < trades.length; i++) {
    const trade = isObject(trades[i]) ? (trades[i] as Record<string, unknown>) : {};
    const symbol = escapeHtml(
      trade.symbol === undefined || trade.symbol === null || trade.symbol === '' ? '—' : trade.symbol,
    );
    const side = escapeHtml(
      trade.side === undefined || trade.side === null || trade.side === '' ? '—' : String(trade.side).toUpperCase(),
    );
    const qty = escapeHtml(formatQuantity(trade.qty));
    parts[i] =
      `<tr><td class="num">${entryEventNumber(i)}</td><td>Open</td><td>${symbol}</td><td>${side}</td>` +
      `<td class="num">${qty}</td><td class="num">${escapeHtml(formatUsd(trade.entry_price))}</td>` +
      `<td>${escapeHtml(formatTradeTime(trade.entry_time))}</td><td class="num">&#8212;</td></tr>` +
      `<tr><td class="num">${exitEventNumber(i)}</td><td>Close</td><td>${symbol}</td><td>${side}</td>` +
      `<td class="num">${qty}</td><td class="num">${escapeHtml(formatUsd(trade.exit_price))}</td>` +
      `<td>${escapeHtml(formatTradeTime(trade.exit_time))}</td>` +
      `<td class="num">${escapeHtml(formatSignedUsd(trade.realized_pnl))}</td></tr>`;
  }
  return parts.join('');
}

/** The report document: equity, performance, price charts and closed trades; nothing loaded from outside. */
export function buildBacktestReportHtml(input: BacktestReportInput): string {
  const title = escapeHtml(input.reportTitle);
  const payload = isObject(input.payload) ? input.payload : {};
  const out: string[] = [
    '<!DOCTYPE html>',
    '<html lang="en"><head><meta charset="utf-8">',
    '<meta name="viewport" content="width=device-width, initial-scale=1">',
    `<title>${title}</title><style>${REPORT_STYLE}</style></head><body>`,
    `<h1>${title}</h1>`,
    `<p class="meta">Generated ${escapeHtml(longDateShortTime.format(input.generatedAt))}</p>`,
    '<section aria-label="Equity"><h2>Equity</h2>',
    input.equityDataUrl
      ? figure('Equity &amp; balance', input.equityDataUrl)
      : '<p class="muted">No equity chart in this export (no history or capture failed).</p>',
    '</section>',
    '<section aria-label="Performance"><h2>Performance</h2>',
  ];
  const snapshot = accountSnapshot(payload);
  if (snapshot === null) {
    out.push('<p class="muted">No account snapshot in this result.</p>');
  } else {
    out.push(
      '<div class="grid3">',
      stat('Starting balance', formatUsd(snapshot.starting_balance)),
      stat('Cash', formatUsd(snapshot.cash)),
      stat('Realized P/L', formatSignedUsd(snapshot.realized_pnl)),
      '</div>',
    );
    const metrics = accountMetrics(snapshot);
    if (metrics === null) {
      out.push('<p class="muted">No metrics object on this account snapshot.</p>');
    } else {
      out.push('<h3>Metrics</h3><div class="grid-metrics">');
      for (const m of RESULT_METRICS)
        out.push(stat(m.label, formatMetricText(metrics[m.key], m.kind, m.badge), 'metric-cell'));
      out.push('</div>');
    }
  }
  out.push('</section>');
  if (input.ohlcvCharts.length > 0) {
    out.push('<section aria-label="Price charts"><h2>Price charts</h2>');
    for (const chart of input.ohlcvCharts) out.push(figure(escapeHtml(chart.label), chart.dataUrl));
    out.push('</section>');
  }
  out.push('<section aria-label="Closed trades"><h2>Closed trades</h2>');
  const trades = asList(payload.trades);
  if (trades.length === 0) {
    out.push('<p class="muted">No closed trades in this run.</p>');
  } else {
    out.push(
      '<table class="trades"><thead><tr><th>#</th><th>Event</th><th>Symbol</th><th>Side</th><th>Qty</th>',
      '<th>Price</th><th>Time</th><th>Realized P/L</th></tr></thead><tbody>',
      tradeRows(trades),
      '</tbody></table>',
    );
  }
  out.push('</section></body></html>');
  return out.join('\n');
}

/** A PNG data URL of the element on the theme's tooltip background; null without an element or on failure. */
export async function captureEquityChartPng(element: HTMLElement | null, theme: unknown): Promise<string | null> {
  if (element === null) return null;
  try {
    const { domToCanvas } = await import('modern-screenshot');
    const ratio = typeof window.devicePixelRatio === 'number' && window.devicePixelRatio > 0 ? window.devicePixelRatio : 1;
    const canvas = await domToCanvas(element, {
      scale: Math.min(ratio, 2),
      backgroundColor: chartTooltipBackground(theme),
    });
    return canvas.toDataURL('image/png');
  } catch {
    return null;
  }
}
