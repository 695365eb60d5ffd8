import { render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  buildBacktestReportHtml,
  CLOSED_TRADES_CSV_COLUMNS,
  closedTradesCsvText,
  escapeHtml,
  exportClosedTradesCsv,
  exportTimestamp,
} from './resultExport';
import { accountSnapshot, buildEquitySeries, formatMetricCell, RESULT_METRICS } from './resultMetrics';
import { BacktestTradesSection, PerformanceSection } from './ResultSections';

describe('metric cells', () => {
  it.each([
    ['profit factor "Infinity"', 'Infinity', 'ratio', 'profit_factor', { text: '∞', tone: 'success' }],
    ['profit factor exactly 1', 1, 'ratio', 'profit_factor', { text: '1.00', tone: 'neutral' }],
    ['profit factor below 1', '0.5', 'ratio', 'profit_factor', { text: '0.50', tone: 'error' }],
    ['average exposure in points', 12.5, 'exposure_pts', null, { text: '12.50%', tone: null }],
    ['current exposure as a fraction', 0.125, 'pct', null, { text: '12.50%', tone: null }],
    ['missing', undefined, 'pct', 'signed_pct', { text: '—', tone: null }],
    ['empty text', '', 'money', 'signed_money', { text: '—', tone: null }],
    ['a signed loss', -12.5, 'money', 'signed_money', { text: '-$12.50', tone: 'error' }],
    ['a tiny return', 1e-9, 'pct', 'signed_pct', { text: '0.00%', tone: 'neutral' }],
    ['a return that is not a number', 'n/a', 'pct', 'signed_pct', { text: 'n/a', tone: 'neutral' }],
    ['a ratio', 1.23456, 'ratio', 'info', { text: '1.2346', tone: 'info' }],
  ] as const)('%s', (_name, value, kind, badge, expected) => {
    expect(formatMetricCell(value, kind, badge)).toEqual(expected);
  });

  it('sixteen metrics in display order', () => {
    expect(RESULT_METRICS).toHaveLength(16);
    expect(RESULT_METRICS.map((m) => m.key).slice(0, 3)).toEqual(['total_return', 'total_pnl', 'cagr']);
  });
});

describe('the equity series', () => {
  it('100 snapshots become 56 points, first and last kept; Balance where it differs', () => {
    const history = Array.from({ length: 100 }, (_, i) => ({
      equity: 1000 + i,
      balance: i === 99 ? 1000 : 1000 + i,
      time: 't',
    }));
    const series = buildEquitySeries({ equity_history: history })!;
    expect(series.points).toHaveLength(56);
    expect(series.points[0]).toEqual({ label: '1', value: 1000, secondaryValue: 1000 });
    expect(series.points[55]).toEqual({ label: '56', value: 1099, secondaryValue: 1000 });
    expect(series.showSecondary).toBe(true);
  });

  it('plain numbers give no Balance; nothing usable gives no series', () => {
    const series = buildEquitySeries({ equity_history: [100, '101', 'x', 102] })!;
    expect(series).toEqual({
      showSecondary: false,
      points: [
        { label: '1', value: 100 },
        { label: '2', value: 101 },
        { label: '3', value: 102 },
      ],
    });
    expect(buildEquitySeries({ equity_history: [{ equity: 1 }] })).toBeNull();
    expect(buildEquitySeries({})).toBeNull();
  });

  it('account: null hides the snapshot although accounts holds one', () => {
    expect(accountSnapshot({ account: null, accounts: { cash: 1 } })).toBeNull();
    expect(accountSnapshot({ accounts: { cash: 1 } })).toEqual({ cash: 1 });
    render(
      <PerformanceSection
        payload={{ account: null, accounts: { cash: 1, metrics: {} }, equity_history: [1, 2] }}
        performanceOpen
        onPerformanceOpenChange={() => {}}
      />,
    );
    expect(screen.getByRole('region', { name: /Performance/ }).textContent).toBe('No account snapshot in this result.');
  });
});

afterEach(() => {
  document.body.innerHTML = '';
  vi.unstubAllGlobals();
  delete (window as { showSaveFilePicker?: unknown }).showSaveFilePicker;
});

describe('the closed-trades CSV', () => {
  it('header, CR LF between lines, quoting, number forms, missing fields, formula guard on text cells only', () => {
    const text = closedTradesCsvText([
      {
        position_id: 'p1',
        symbol: 'BRK,B',
        side: 'say "long"',
        qty: 10,
        entry_price: 100,
        exit_price: 100.5,
        entry_time: '2024-01-02T00:00:00Z',
        realized_pnl: 0.1,
      },
      { position_id: '=cmd()', symbol: 'A\nB', side: '-12.5', qty: -3, realized_pnl: 0.0000001, exit_price: 1.5e21 },
      'not a trade',
    ]);
    expect(text.split('\r\n')).toEqual([
      CLOSED_TRADES_CSV_COLUMNS.join(','),
      'p1,"BRK,B","say ""long""",10,100,100.5,2024-01-02T00:00:00Z,,0.1',
      `'=cmd(),"A\nB",-12.5,-3,,1.5e+21,,,1e-7`,
      ',,,,,,,,',
    ]);
    expect(text.endsWith('\r\n')).toBe(false);
  });

  it('writes the byte-order mark through the picker; a cancelled picker saves and downloads nothing', async () => {
    const written: Blob[] = [];
    const picker = vi.fn(async () => ({
      createWritable: async () => ({ write: async (blob: Blob) => void written.push(blob), close: async () => {} }),
    }));
    (window as { showSaveFilePicker?: unknown }).showSaveFilePicker = picker;
    await exportClosedTradesCsv([{ position_id: 1 }], new Date(Date.UTC(2026, 0, 2, 3, 4, 5, 6)));
    expect(picker).toHaveBeenCalledWith({
      suggestedName: 'backtest-closed-trades-2026-01-02T03-04-05-006Z.csv',
      types: [{ description: 'Comma-separated values', accept: { 'text/csv': ['.csv'] } }],
    });
    const bytes = new Uint8Array(await written[0]!.arrayBuffer());
    expect([...bytes.slice(0, 3)]).toEqual([0xef, 0xbb, 0xbf]);
    expect(written[0]!.type).toBe('text/csv;charset=utf-8;');

    const createObjectURL = vi.fn(() => 'blob:x');
    vi.stubGlobal('URL', Object.assign(URL, { createObjectURL, revokeObjectURL: vi.fn() }));
    (window as { showSaveFilePicker?: unknown }).showSaveFilePicker = vi.fn(async () => {
      throw Object.assign(new Error('cancelled'), { name: 'AbortError' });
    });
    await exportClosedTradesCsv([{ position_id: 1 }]);
    expect(createObjectURL).not.toHaveBeenCalled();
    await exportClosedTradesCsv([]);
    expect(exportTimestamp(new Date(Date.UTC(2026, 0, 2)))).toBe('2026-01-02T00-00-00-000Z');
  });
});

describe('the HTML report', () => {
  const at = new Date(Date.UTC(2026, 0, 2, 12));
  it('escapes "<" and "&" in title and h1, and holds one image per chart', () => {
    const html = buildBacktestReportHtml({
      reportTitle: 'a<b & "c"',
      payload: { trades: [{ symbol: '<X>', side: 'long', qty: 1, realized_pnl: 5 }] },
      ohlcvCharts: [
        { label: 'AAPL', dataUrl: 'data:image/png;base64,AA' },
        { label: 'MSFT', dataUrl: 'data:image/png;base64,BB' },
      ],
      equityDataUrl: 'data:image/png;base64,EQ',
      generatedAt: at,
    });
    expect(html).toContain('<title>a&lt;b &amp; &quot;c&quot;</title>');
    expect(html).toContain('<h1>a&lt;b &amp; &quot;c&quot;</h1>');
    expect(html.match(/<img /g)).toHaveLength(3);
    expect(html).toContain('<figcaption>Equity &amp; balance</figcaption>');
    expect(html).toContain('<td>&lt;X&gt;</td><td>LONG</td>');
    expect(html).toContain('<td class="num">+$5.00</td>');
    expect(html).not.toMatch(/https?:\/\//);
    expect(escapeHtml(null)).toBe('');
  });

  it('no bars and no equity: the muted sentences, still performance and trades', () => {
    const html = buildBacktestReportHtml({
      reportTitle: 'T',
      payload: { account: { starting_balance: 1000, cash: 900, realized_pnl: -100 } },
      ohlcvCharts: [],
      equityDataUrl: null,
      generatedAt: at,
    });
    expect(html).toContain('No equity chart in this export (no history or capture failed).');
    expect(html).toContain('No metrics object on this account snapshot.');
    expect(html).toContain('No closed trades in this run.');
    expect(html).toContain('<div class="stat-val">-$100.00</div>');
    expect(html).not.toContain('<img ');
  });
});

describe('the trades section', () => {
  it('numbers two closed trades 1–4 and the open position 5; a long list renders only the rows in view', () => {
    render(
      <BacktestTradesSection
        payload={{ trades: [{ symbol: 'A', side: 'long' }, {}], open_positions: [{ symbol: 'A', side: 'short' }] }}
        closedTradesOpen
        onClosedTradesOpenChange={() => {}}
        openPositionsOpen
        onOpenPositionsOpenChange={() => {}}
      />,
    );
    const closed = screen.getByRole('table', { name: 'Closed backtest trades' });
    expect([...closed.querySelectorAll('tbody tr')].map((row) => row.firstElementChild?.textContent)).toEqual([
      '1',
      '2',
      '3',
      '4',
    ]);
    const open = screen.getByRole('table', { name: 'Open backtest positions' });
    expect(open.querySelector('tbody td')?.textContent).toBe('5');
    document.body.innerHTML = '';

    const many = Array.from({ length: 5000 }, (_, i) => ({ symbol: `S${i}` }));
    render(
      <BacktestTradesSection
        payload={{ trades: many }}
        closedTradesOpen
        onClosedTradesOpenChange={() => {}}
        openPositionsOpen={false}
        onOpenPositionsOpenChange={() => {}}
      />,
    );
    const rows = screen
      .getByRole('table', { name: 'Closed backtest trades' })
      .querySelectorAll('tbody tr:not([aria-hidden])');
    expect(rows.length).toBeLessThan(200);
    expect(rows[0]?.firstElementChild?.textContent).toBe('1');
  });
});
