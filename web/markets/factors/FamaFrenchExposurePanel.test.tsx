import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { FundamentalsDialogStyles } from '../fundamentals/fundamentalsStyles';
import { FamaFrenchExposurePanel, formatFactorValue, formatYyyymm, notEnoughDataText } from './FamaFrenchExposurePanel';
import { AssetDataStore } from '../data/assetDataStore';

/** `months` monthly bars with one return a month, and factor rows for every month. */
function data(months: number, { withFf5 = true, updatedAt = '2024-05-01T00:00:00Z' as string | null } = {}) {
  const bars = [];
  const rows: Record<string, Record<string, number>> = {};
  let close = 100;
  for (let i = 0; i <= months; i += 1) {
    const year = 2015 + Math.floor(i / 12);
    const month = (i % 12) + 1;
    const key = `${year}${String(month).padStart(2, '0')}`;
    const x = Math.sin(i * 12.9898) * 43758.5453;
    const f = (seed: number) => {
      const v = Math.sin(i * 7.1 + seed * 3.7) * 9301.17;
      return (v - Math.floor(v) - 0.5) * 0.1;
    };
    const mkt = f(1);
    close *= 1 + 0.001 + 1.45 * mkt + (x - Math.floor(x) - 0.5) * 0.01;
    bars.push({ t: `${year}-${String(month).padStart(2, '0')}-25T20:00:00Z`, o: 1, h: 1, l: 1, c: close, v: 1 });
    rows[key] = { 'Mkt-RF': mkt, SMB: f(2), HML: f(3), RMW: f(4), CMA: f(5), RF: 0.001 };
  }
  const datasets: Record<string, unknown> = { ff3_monthly: { columns: ['Mkt-RF', 'SMB', 'HML', 'RF'], rows } };
  if (withFf5) datasets.ff5_monthly = { columns: ['Mkt-RF', 'SMB', 'HML', 'RMW', 'CMA', 'RF'], rows };
  return { bars, payload: { source: 'open-french', datasets, ...(updatedAt ? { updatedAt } : {}) } };
}

function show(record: unknown, payload: unknown, symbol = ' abc ') {
  AssetDataStore.setState({
    famaFrenchByAsset: record === undefined ? {} : { ABC: record },
    famaFrenchFactorsGlobal: payload === undefined ? undefined : { payload, fetchedAt: 'x' },
  } as never);
  return render(<FamaFrenchExposurePanel fundamentalsSymbol={symbol} styles={FundamentalsDialogStyles} />);
}

function choose(label: string, option: string) {
  const field = screen.getByText(label).closest('div')!.parentElement!;
  fireEvent.click(
    within(field)
      .getAllByRole('button')
      .find((b) => b.getAttribute('aria-haspopup') === 'listbox')!,
  );
  fireEvent.click(screen.getByRole('option', { name: option }));
}

const cell = (metric: string) => screen.getAllByTestId('factor-cell').find((c) => c.dataset.metric === metric)!;

afterEach(() => {
  cleanup();
  AssetDataStore.setState({ famaFrenchByAsset: {}, famaFrenchFactorsGlobal: undefined } as never);
});

describe('formatters', () => {
  it.each([
    [0.0051234, { asPercent: true }, '0.5123%'],
    [0.84567, { digits: 3 }, '0.846'],
    [-0.62, { digits: 3 }, '-0.620'],
    [1234.5, {}, '1234.5000'],
    [NaN, {}, '—'],
    [null, {}, '—'],
  ])('formatFactorValue(%j, %j) is %j', (value, options, expected) => {
    expect(formatFactorValue(value, options)).toBe(expected);
  });

  it.each([
    ['201903', '2019-03'],
    ['2019', '2019'],
    [null, '—'],
    [undefined, '—'],
  ])('formatYyyymm(%j) is %j', (key, expected) => {
    expect(formatYyyymm(key)).toBe(expected);
  });
});

describe('FamaFrenchExposurePanel', { timeout: 30_000 }, () => {
  it.each([
    [
      'a loading record shows a spinner and no selectors',
      { loading: true, error: null, dailyBars: [] },
      {},
      'factor-loading',
    ],
    ['a failed record', { loading: false, error: 'boom', dailyBars: [] }, {}, 'Factor exposure is unavailable.'],
    [
      'no factor payload',
      { loading: false, error: null, dailyBars: [] },
      undefined,
      'Fama-French factor data is not loaded yet.',
    ],
    ['no record with a payload', undefined, {}, notEnoughDataText('ff3')],
  ])('%s', (_, record, payload, expected) => {
    show(record, payload);
    if (expected === 'factor-loading') expect(screen.getByTestId('factor-loading')).toBeTruthy();
    else expect(screen.getByText(expected)).toBeTruthy();
    expect(screen.queryByText('Model') === null).toBe(expected !== notEnoughDataText('ff3'));
  });

  it('shows the FF3 sections, cells, legend and note, and recomputes for another lookback', () => {
    const { bars, payload } = data(80);
    show({ loading: false, error: null, dailyBars: bars }, payload);
    expect(screen.getAllByRole('heading').map((h) => h.textContent)).toEqual([
      'Performance',
      'Model fit',
      'Factor loadings',
    ]);
    expect(screen.getAllByTestId('factor-cell').map((c) => c.dataset.metric)).toEqual([
      'alpha',
      'alphaAnnualized',
      'rSquared',
      'adjRSquared',
      'observations',
      'Mkt-RF',
      'SMB',
      'HML',
    ]);
    expect(within(cell('observations')).getByTestId('factor-value').textContent).toBe('60');
    expect(cell('observations').dataset.tone).toBe('positive');
    expect(cell('Mkt-RF').textContent).toContain('Mkt-RF β');
    expect(cell('Mkt-RF').dataset.tone).toBe('warning');
    expect(within(cell('Mkt-RF')).getByTestId('factor-hint').textContent).toBe('High market sensitivity');
    expect(screen.getByTestId('factor-sample-period').textContent).toBe('Sample period2016-10 – 2021-09');
    expect(screen.getByText('Favorable')).toBeTruthy();
    expect(screen.getByText('Caution / extreme exposure')).toBeTruthy();
    expect(screen.getByTestId('factor-note').textContent).toBe(
      `Returns use month-end close-to-close price changes (no dividend adjustment). Global factors updated ${new Date('2024-05-01T00:00:00Z').toLocaleDateString()}.`,
    );

    choose('Lookback', '36 months');
    expect(within(cell('observations')).getByTestId('factor-value').textContent).toBe('36');
    expect(screen.getByTestId('factor-sample-period').textContent).toBe('Sample period2018-10 – 2021-09');
    choose('Lookback', '120 months');
    expect(within(cell('observations')).getByTestId('factor-value').textContent).toBe('80');
    choose('Model', 'FF5');
    expect(
      screen
        .getAllByTestId('factor-cell')
        .map((c) => c.dataset.metric)
        .slice(5),
    ).toEqual(['Mkt-RF', 'SMB', 'HML', 'RMW', 'CMA']);
  });

  it('explains a missing FF5 table and returns to FF3 results; a short sample is flagged', () => {
    const { bars, payload } = data(30, { withFf5: false, updatedAt: null });
    show({ loading: false, error: null, dailyBars: bars }, payload);
    choose('Lookback', '36 months');
    expect(within(cell('observations')).getByTestId('factor-value').textContent).toBe('30');
    expect(cell('observations').dataset.tone).toBe('warning');
    expect(within(cell('observations')).getByTestId('factor-hint').textContent).toBe('Short sample');
    expect(screen.getByTestId('factor-note').textContent).toMatch(/updated weekly\.$/);
    choose('Model', 'FF5');
    expect(screen.getByTestId('factor-not-enough').textContent).toBe(notEnoughDataText('ff5'));
    expect(notEnoughDataText('ff5')).toContain(' FF5 requires RMW and CMA factors — ensure the global factors payload');
    choose('Model', 'FF3');
    expect(screen.getAllByTestId('factor-cell')).toHaveLength(8);
  });

  it('keeps the chosen model and window while the record reloads', async () => {
    const { bars, payload } = data(80);
    show({ loading: false, error: null, dailyBars: bars }, payload);
    choose('Lookback', '36 months');
    await act(async () => {
      AssetDataStore.getState().setFamaFrenchForAsset('ABC', { loading: true, error: null, dailyBars: [] });
    });
    expect(screen.getByTestId('factor-loading')).toBeTruthy();
    await act(async () => {
      AssetDataStore.getState().setFamaFrenchForAsset('ABC', { loading: false, error: null, dailyBars: bars });
    });
    expect(within(cell('observations')).getByTestId('factor-value').textContent).toBe('36');
  });
});
