import { act, cleanup, fireEvent, render, within } from '@testing-library/react';
import type { ComponentType } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ArticleProps } from '../articleParts';
import { docStyles } from '../docStyles';
import { stubClipboardPerTest } from '../testing/clipboardStub';
import * as account from './AccountArticle';
import * as famaFrench from './FamaFrenchArticle';
import * as fundamentals from './FundamentalsArticle';
import * as indicators from './IndicatorSeriesArticle';
import * as inputs from './InputParametersArticle';
import * as lifecycle from './LifecycleArticle';
import * as ohlcv from './OhlcvArticle';

interface ArticleCase {
  view: ComponentType<ArticleProps>;
  label: string;
  sections: string[];
  pillRows: (readonly string[])[];
  codeSamples: string[];
}

const articles: Record<string, ArticleCase> = {
  'Life Cycle': {
    view: lifecycle.LifecycleArticle,
    label: 'Life Cycle',
    sections: [
      'High-Level Flow',
      'Run settings',
      'Runtime Preparation',
      'Global Fama-French factors',
      'Callback Contract',
      'Callback Example',
      'Simulation Order',
      'Bar Object Semantics',
      'Warmup And Execution Window',
      'Multi-Symbol Behavior',
      'Fills And Exit Timing',
      'Plots And Finish Stage',
      'Backtest results',
    ],
    pillRows: [lifecycle.runSettingKeys, lifecycle.runtimeHandleNames, lifecycle.backtestResultFields],
    codeSamples: [lifecycle.lifecycleCallbackCode, lifecycle.simulationOrderCode],
  },
  Account: {
    view: account.AccountArticle,
    label: 'Account',
    sections: [
      'What It Does',
      'Orvantelix Runtime',
      'Callback Example',
      'Metrics at on_finish',
      'Constructor',
      'Stops, Targets, And Risk',
      'Core Methods',
      'Cash, Balance, And Equity',
      'Snapshot Shape',
      'Performance Metrics',
      'Manual Example',
      'Limitations And Notes',
    ],
    pillRows: [account.accountConfigKeys, account.accountSnapshotKeys, account.accountMetricKeys],
    codeSamples: [
      account.accountCallbackCode,
      account.accountMetricsCode,
      account.accountConstructorCode,
      account.accountManualCode,
    ],
  },
  'Input Parameters': {
    view: inputs.InputParametersArticle,
    label: 'Input Parameters',
    sections: ['What It Is', 'Usage In Strategy Code', 'How The UI Discovers Parameters', 'When It Applies'],
    pillRows: [],
    codeSamples: [inputs.inputParametersUsageCode],
  },
  OHLCV: {
    view: ohlcv.OhlcvArticle,
    label: 'OHLCV',
    sections: [
      'IDE: bar and on_finish(bars)',
      'What It Provides',
      'Index Convention',
      'Quick Start',
      'Load Methods',
      'Singleton And Instances',
      'Alpaca Timeframes',
      'Built-in catalog timeframes',
      'Warmup And Execution Window',
      'Bar Access In Callbacks',
      'Error Handling',
    ],
    pillRows: [ohlcv.ohlcvSeriesFields, ohlcv.alpacaTimeframeKeys, ohlcv.catalogTimeframeKeys],
    codeSamples: [ohlcv.ohlcvOnFinishCode, ohlcv.ohlcvQuickStartCode, ohlcv.ohlcvBarAccessCode],
  },
  Fundamentals: {
    view: fundamentals.FundamentalsArticle,
    label: 'Fundamentals',
    sections: [
      'What It Provides',
      'Quick Start',
      'Core API Surface',
      'Available Table Paths',
      'Backtest Usage',
      'Fields',
      'Important Notes',
    ],
    pillRows: [fundamentals.fundamentalsTablePaths, ...fundamentals.fundamentalsFieldGroups.map((g) => g.fields)],
    codeSamples: [fundamentals.fundamentalsQuickStartCode, fundamentals.fundamentalsBacktestCode],
  },
  'Fama-French factors': {
    view: famaFrench.FamaFrenchArticle,
    label: 'Fama-French factors',
    sections: [
      'vs fundamentals',
      'Enable in the UI',
      'Quick start',
      'Row shape (YYYYMM dict)',
      'Core API',
      'Dataset keys',
      'Typical row fields',
      'Forward runs',
      'Guards',
    ],
    pillRows: [famaFrench.famaFrenchDatasetKeys, famaFrench.ff3FactorFields, famaFrench.ff5ExtraFactorFields],
    codeSamples: [famaFrench.famaFrenchQuickStartCode, famaFrench.famaFrenchRowShapeCode, famaFrench.famaFrenchForwardCode],
  },
  'Chart indicator series': {
    view: indicators.IndicatorSeriesArticle,
    label: 'Chart indicator series',
    sections: [
      'Import',
      'Input: points',
      'Series options (per add)',
      'Chart output',
      'API',
      'Example (test end)',
      'Histogram on a separate pane',
      'Multi-symbol: pin to one chart',
      'RSI with 30/70 lines on one separate pane',
      'See also',
    ],
    pillRows: [],
    codeSamples: [
      indicators.indicatorImportCode,
      indicators.indicatorExampleCode,
      indicators.indicatorHistogramCode,
      indicators.indicatorMultiSymbolCode,
      indicators.indicatorRsiCode,
    ],
  },
};

/** Each list by its expected length, to catch a dropped or repeated entry. */
const pillListSizes: [readonly string[], number][] = [
  [lifecycle.runSettingKeys, 11],
  [lifecycle.runtimeHandleNames, 6],
  [lifecycle.backtestResultFields, 9],
  [account.accountConfigKeys, 7],
  [account.accountSnapshotKeys, 9],
  [account.accountMetricKeys, 16],
  [ohlcv.ohlcvSeriesFields, 7],
  [ohlcv.alpacaTimeframeKeys, 8],
  [ohlcv.catalogTimeframeKeys, 3],
  [fundamentals.fundamentalsTablePaths, 9],
  [famaFrench.famaFrenchDatasetKeys, 2],
  [famaFrench.ff3FactorFields, 4],
  [famaFrench.ff5ExtraFactorFields, 2],
  ...fundamentals.fundamentalsFieldGroups.map(
    (group) =>
      [
        group.fields,
        (
          {
            'Balance Sheet': 64,
            'Cash Flow': 32,
            'Income Statement': 34,
            'Earnings History': 8,
            'Earnings Trend': 24,
            'Earnings Annual': 2,
          } as Record<string, number>
        )[group.title],
      ] as [readonly string[], number],
  ),
];

const writeText = stubClipboardPerTest();
afterEach(cleanup);

describe('pill lists', () => {
  it.each(pillListSizes.map(([list, size]) => [list[0], list, size] as const))(
    'the list starting %j holds its entries once each',
    (_, list, size) => {
      expect(list).toHaveLength(size);
      expect(new Set(list).size).toBe(size);
    },
  );
});

describe('Fundamentals fields', () => {
  it('shows 164 pills in six groups, names shared by groups once in each', () => {
    const groups = fundamentals.fundamentalsFieldGroups;
    expect(groups.map((group) => group.title)).toEqual([
      'Balance Sheet',
      'Cash Flow',
      'Income Statement',
      'Earnings History',
      'Earnings Trend',
      'Earnings Annual',
    ]);
    expect(groups.reduce((sum, group) => sum + group.fields.length, 0)).toBe(164);
    const inGroups = (name: string) => groups.filter((group) => group.fields.includes(name)).length;
    expect(['date', 'filing_date', 'currency_symbol', 'netIncome', 'epsActual'].map(inGroups)).toEqual([6, 3, 3, 2, 2]);
  });
});

describe('Chart indicator series tables', () => {
  it('keeps both header rows inside a box that scrolls sideways', () => {
    const { container } = render(<indicators.IndicatorSeriesArticle onBack={() => {}} />);
    const tables = [...container.querySelectorAll('table')];
    expect(tables.map((table) => [...table.querySelectorAll('th')].map((th) => th.textContent))).toEqual([
      ['Argument', 'Required', 'Values'],
      ['Field', 'Description'],
    ]);
    expect(tables.map((table) => [...table.querySelectorAll('tbody tr')].map((tr) => tr.firstChild?.textContent))).toEqual([
      ['pane', 'render', 'line_style', 'id', 'name', 'color', 'symbol', 'pane_id'],
      ['id, name, pane, render, points', 'line_style', 'color', 'symbol', 'pane_id'],
    ]);
    for (const table of tables) expect(table.parentElement?.className).toContain('overflow-x-auto');
  });
});

describe.each(Object.entries(articles))('article %s', (_, article) => {
  const renderArticle = () => {
    const onBack = vi.fn();
    const view = render(<article.view onBack={onBack} />);
    return { onBack, container: view.container };
  };

  it('shows the back bar, its label and its sections in order', () => {
    const { onBack, container } = renderArticle();
    const back = within(container).getByRole('button', { name: 'Back to documentation' });
    fireEvent.click(back);
    expect(onBack).toHaveBeenCalledTimes(1);
    expect(container.querySelector('header')?.firstElementChild?.textContent).toBe(article.label);
    expect([...container.querySelectorAll('h3')].map((h) => h.textContent)).toEqual(article.sections);
  });

  it('shows every pill list complete and in order', () => {
    const { container } = renderArticle();
    const rows = [...container.querySelectorAll('div')].filter((el) => el.className === docStyles.pillRow);
    expect(rows.map((row) => [...row.children].map((pill) => pill.textContent))).toEqual(
      article.pillRows.map((list) => [...list]),
    );
  });

  it('copies exactly the text each code sample shows', async () => {
    const { container } = renderArticle();
    const blocks = [...container.querySelectorAll('pre')].map((pre) => pre.parentElement as HTMLElement);
    expect(blocks.map((block) => block.querySelector('code')?.textContent)).toEqual(article.codeSamples);
    for (const block of blocks) {
      await act(async () => {
        fireEvent.click(within(block).getByRole('button', { name: 'Copy code to clipboard' }));
      });
      expect(writeText()).toHaveBeenLastCalledWith(block.querySelector('code')?.textContent);
    }
    expect(writeText()).toHaveBeenCalledTimes(blocks.length);
  });
});
