import { act, cleanup, fireEvent, render, within } from '@testing-library/react';
import type { ComponentType } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ArticleProps } from '../articleParts';
import { docStyles } from '../docStyles';
import * as account from './AccountArticle';
import * as inputs from './InputParametersArticle';
import * as lifecycle from './LifecycleArticle';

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
};

/** The lists as the spec gives them, by count, to catch a dropped or repeated entry. */
const pillListSizes: [readonly string[], number][] = [
  [lifecycle.runSettingKeys, 11],
  [lifecycle.runtimeHandleNames, 6],
  [lifecycle.backtestResultFields, 9],
  [account.accountConfigKeys, 7],
  [account.accountSnapshotKeys, 9],
  [account.accountMetricKeys, 16],
];

let writeText: ReturnType<typeof vi.fn<(text: string) => Promise<void>>>;
beforeEach(() => {
  writeText = vi.fn(async () => {});
  Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
});
afterEach(() => {
  cleanup();
  Reflect.deleteProperty(navigator, 'clipboard');
});

describe('pill lists', () => {
  it.each(pillListSizes.map(([list, size]) => [list[0], list, size] as const))(
    'the list starting %j holds its entries once each',
    (_, list, size) => {
      expect(list).toHaveLength(size);
      expect(new Set(list).size).toBe(size);
    },
  );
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
      expect(writeText).toHaveBeenLastCalledWith(block.querySelector('code')?.textContent);
    }
    expect(writeText).toHaveBeenCalledTimes(blocks.length);
  });
});
