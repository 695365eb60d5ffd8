import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChartTab } from '../tabs/chartTabModel';
import { ChartTabStore } from '../tabs/chartTabStore';
import { AssetDataStore } from '../data/assetDataStore';

vi.mock('lightweight-charts', () => ({
  AreaSeries: {},
  CrosshairMode: { Normal: 0 },
  createChart: () => ({
    addSeries: () => ({ setData: () => undefined }),
    timeScale: () => ({ fitContent: () => undefined }),
    subscribeCrosshairMove: () => undefined,
    unsubscribeCrosshairMove: () => undefined,
    remove: () => undefined,
  }),
}));
const prefs = {
  keys: [] as string[],
  period: 'quarterly' as string,
  pinSave: vi.fn(async (_keys: unknown) => undefined),
  periodSave: vi.fn(async (_period: unknown) => undefined),
};
let releasePeriod: () => void = () => undefined;
vi.mock('./fundamentalsPreferences', async (original) => ({
  ...(await original<typeof import('./fundamentalsPreferences')>()),
  loadPinnedFundamentalKeys: vi.fn(async () => prefs.keys),
  savePinnedFundamentalKeys: (keys: unknown) => prefs.pinSave(keys),
  loadFundamentalsPeriod: vi.fn(
    () =>
      new Promise((resolve) => {
        releasePeriod = () => resolve(prefs.period);
      }),
  ),
  saveFundamentalsPeriod: (period: unknown) => prefs.periodSave(period),
}));

const { FundamentalsDialog } = await import('./FundamentalsDialog');
const { parseFundamentals } = await import('./parseFundamentals');

const record = parseFundamentals({
  symbol: 'AAPL',
  entityName: 'Apple Inc.',
  balanceSheet: {
    quarterly: {
      '2024-06-30': { totalAssets: '1500000', cash: 0, filing_date: '2024-08-01', currency_symbol: 'USD' },
      '2024-03-31': { totalAssets: '1000000', cash: 0 },
      '2023-12-31': { totalAssets: '1000000', cash: 5 },
    },
    yearly: { '2024-06-30': { totalAssets: 9 }, '2023-06-30': { totalAssets: 10 } },
  },
  earnings: {
    History: { '2024-06-30': { epsActual: 1.5, currency: 'USD', reportDate: '2024-08-01' }, '2024-03-31': { epsActual: 1 } },
  },
});

function chooseOption(label: string, option: string) {
  const field = screen.getByText(label, { selector: 'label, span, div' }).closest('div')!.parentElement!;
  const trigger = within(field)
    .getAllByRole('button')
    .find((b) => b.getAttribute('aria-haspopup') === 'listbox')!;
  fireEvent.click(trigger);
  fireEvent.click(screen.getByRole('option', { name: new RegExp(option) }));
}

const cells = () => screen.queryAllByTestId('fundamental-cell');
const cell = (key: string) => cells().find((c) => c.dataset.key === key)!;

beforeEach(() => {
  prefs.keys = [];
  prefs.period = 'quarterly';
  prefs.pinSave.mockReset().mockResolvedValue(undefined);
  prefs.periodSave.mockReset().mockResolvedValue(undefined);
  const tab = {
    tabId: 't1',
    asset: 'AAPL',
    timeframe: 'D1',
    indicators: [],
    orvantelixAlgos: [],
    fundamentalsSymbolOverride: null,
  };
  ChartTabStore.setState({ chartTabs: [tab as ChartTab], activeChartTabId: 't1' });
  AssetDataStore.setState({ fundamentalsByAsset: { AAPL: record } });
});
afterEach(() => {
  cleanup();
  ChartTabStore.setState({ chartTabs: [], activeChartTabId: null });
  AssetDataStore.setState({ fundamentalsByAsset: {}, famaFrenchByAsset: {} });
});

async function openDialog(props: Partial<Parameters<typeof FundamentalsDialog>[0]> = {}) {
  const view = render(
    <FundamentalsDialog open onClose={() => undefined} chartTabId="t1" ticker=" aapl " currentPrice={187.5} {...props} />,
  );
  await act(async () => releasePeriod());
  return view;
}

describe('FundamentalsDialog', { timeout: 30_000 }, () => {
  it('renders nothing while closed', () => {
    render(<FundamentalsDialog open={false} onClose={() => undefined} />);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('shows the title, the five tabs and the newest figures with their change badges', async () => {
    await openDialog({ companyName: 'Other name' });
    expect(screen.getByTestId('fundamentals-title').textContent).toBe('AAPL · Apple Inc. · Price: $187.50');
    expect(screen.getByTestId('fundamentals-description').textContent).toBe('Fundamentals symbol: aapl (auto-detected).');
    expect(screen.getAllByRole('tab').map((t) => t.textContent)).toEqual([
      'Balance Sheet',
      'Cash Flow',
      'Income Statement',
      'Earnings',
      'Factor Exposure',
    ]);
    expect(cells().map((c) => c.dataset.key)).toEqual(['cash', 'totalAssets']);
    const badge = within(cell('totalAssets')).getByTestId('change-badge');
    expect(badge.textContent).toBe('▲ +500,000.00 +50.00%');
    expect(badge.title).toBe('Compared to 2024-03-31');
    expect(badge.dataset.direction).toBe('up');
    expect(within(cell('cash')).getByTestId('change-badge').textContent).toBe('• 0.00');
    expect(screen.getByTestId('fundamentals-meta').textContent).toBe('Filing Date2024-08-01');

    chooseOption('Date', '2024-03-31');
    expect(within(cell('cash')).getByTestId('change-badge').textContent).toBe('▼ -5.00 -100.00%');
    chooseOption('Date', '2023-12-31');
    expect(screen.queryAllByTestId('change-badge')).toHaveLength(0);
    expect(screen.getByTestId('fundamentals-meta').textContent).toBe('Filing Date—');
  });

  it('a change from a previous 0 shows the amount without a percent', async () => {
    AssetDataStore.setState({
      fundamentalsByAsset: {
        AAPL: parseFundamentals({ balanceSheet: { quarterly: { '2024-06-30': { x: 3 }, '2024-03-31': { x: 0 } } } }),
      },
    });
    await openDialog();
    expect(within(cell('x')).getByTestId('change-badge').textContent).toBe('▲ +3.00');
  });

  it('switching to Annual selects the newest annual date and saves the period after it was read', async () => {
    const view = render(<FundamentalsDialog open onClose={() => undefined} chartTabId="t1" ticker="AAPL" />);
    await act(async () => undefined);
    chooseOption('Date', '2024-03-31');
    expect(prefs.periodSave).not.toHaveBeenCalled();
    await act(async () => releasePeriod());
    chooseOption('Period', 'Annual');
    expect(prefs.periodSave).toHaveBeenCalledWith('annual');
    expect(cell('totalAssets').textContent).toContain('9');
    expect(within(cell('totalAssets')).getByTestId('change-badge').textContent).toBe('▼ -1.00 -10.00%');
    view.unmount();
  });

  it('reads the stored period at mount', async () => {
    prefs.period = 'annual';
    await openDialog();
    expect(within(cell('totalAssets')).getByText('9')).toBeTruthy();
    expect(prefs.periodSave).not.toHaveBeenCalled();
  });

  it('pins a metric at once and undoes the toggle when the save fails', async () => {
    prefs.keys = ['cash'];
    await openDialog();
    expect(screen.getByRole('button', { name: 'Unpin Cash' })).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Pin Total Assets' })));
    expect(prefs.pinSave).toHaveBeenLastCalledWith(['cash', 'totalAssets']);
    expect(screen.getByRole('button', { name: 'Unpin Total Assets' }).title).toBe('Unpin metric');

    prefs.pinSave.mockRejectedValueOnce(new Error('disk full'));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Unpin Cash' })));
    expect(prefs.pinSave).toHaveBeenLastCalledWith(['totalAssets']);
    expect(screen.getByRole('button', { name: 'Unpin Cash' }).title).toBe('Unpin metric');
  });

  it('shows the earnings without their dates and currency and without pins', async () => {
    await openDialog();
    fireEvent.click(screen.getByRole('tab', { name: 'Earnings' }));
    await act(async () => undefined);
    expect(cells().map((c) => c.dataset.key)).toEqual(['epsActual']);
    expect(screen.queryByRole('button', { name: /Pin/ })).toBeNull();
    expect(screen.getByTestId('fundamentals-meta').textContent).toBe('Report Date2024-08-01');
    expect(screen.queryByText('Period')).toBeNull();
  });

  it('shows the empty messages without a record', async () => {
    AssetDataStore.setState({ fundamentalsByAsset: { AAPL: null } });
    await openDialog();
    expect(screen.getByText('No balance sheet data found for this asset.')).toBeTruthy();
    fireEvent.click(screen.getByRole('tab', { name: 'Cash Flow' }));
    expect(screen.getByText('No cash flow data found for this asset.')).toBeTruthy();
    fireEvent.click(screen.getByRole('tab', { name: 'Income Statement' }));
    expect(screen.getByText('No income statement data found for this asset.')).toBeTruthy();
    fireEvent.click(screen.getByRole('tab', { name: 'Factor Exposure' }));
    expect(screen.getByText('Fama-French factor data is not loaded yet.')).toBeTruthy();
  });

  it('keeps its tab across closing and reopening, and reads the override symbol', async () => {
    AssetDataStore.setState({ fundamentalsByAsset: { MSFT: record } });
    const view = await openDialog({ fundamentalsSymbolOverride: ' MSFT ' });
    expect(screen.getByTestId('fundamentals-description').textContent).toBe('Fundamentals symbol: MSFT (manual override).');
    fireEvent.click(screen.getByRole('tab', { name: 'Earnings' }));
    view.rerender(<FundamentalsDialog open={false} onClose={() => undefined} />);
    expect(screen.queryByRole('dialog')).toBeNull();
    view.rerender(<FundamentalsDialog open onClose={() => undefined} ticker="AAPL" fundamentalsSymbolOverride="MSFT" />);
    expect(screen.getByRole('tab', { name: 'Earnings' }).getAttribute('aria-selected')).toBe('true');
  });
});
