import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import {
  hasTestResultContent,
  keptRunSelection,
  optimizationHeader,
  optimizationStatus,
  paneView,
  runTabLabel,
  shownRunIndex,
} from './paneRules';
import { OptimizationResultsView, TestResultsPane } from './TestResultsPane';

const genetic = {
  phase: 'genetic',
  generation: 2,
  generations: 5,
  individual: 3,
  populationSize: 8,
  currentStep: 11,
  totalSteps: 40,
};
const run = (label: string, extra: Record<string, unknown> = {}) => ({ label, ...extra });

describe('what the pane shows for an entry', () => {
  it.each([
    ['no entry', undefined, { kind: 'empty', header: 'Result for main.py' }],
    ['an empty runs list only', { optimization: true, runs: [] }, { kind: 'empty', header: 'Result for main.py' }],
    ['a running single backtest', { running: true }, { kind: 'running', header: 'Running backtest — main.py' }],
    [
      'an error',
      { error: 'boom\n  at line 3' },
      { kind: 'error', header: 'Backtest failed — main.py', error: 'boom\n  at line 3' },
    ],
    [
      'a success',
      { success: { symbol: 'AAPL' } },
      { kind: 'success', header: 'Backtest result — main.py', success: { symbol: 'AAPL' }, reportTitle: 'main.py' },
    ],
    [
      'a brute-force optimisation with no run yet',
      { optimization: true, running: true, progress: { current: 2, total: 9 } },
      {
        kind: 'optimizationRunning',
        genetic: false,
        header: 'Optimization — main.py (2/9)',
        lines: ['Brute-force optimization: running backtest 2 of 9…'],
      },
    ],
    [
      'a genetic optimisation with no run yet',
      { optimization: true, running: true, progress: genetic },
      {
        kind: 'optimizationRunning',
        genetic: true,
        header: 'Genetic optimization — main.py',
        lines: ['Generation 2 of 5, individual 3 of 8', 'Overall progress: 11 / 40 backtest(s)'],
      },
    ],
    ['a success that is not an object', { success: 'yes' }, { kind: 'none' }],
  ])('%s', (_name, entry, expected) => {
    expect(paneView(entry, '  main.py ')).toEqual(expected);
  });

  it.each([
    [
      'partial runs of a running brute-force optimisation',
      { optimization: true, running: true, progress: { current: 3, total: 9 }, partialRuns: [run('a')] },
      'Running backtest 3 of 9. Tabs update as each run completes.',
      null,
    ],
    [
      'partial runs of a running genetic optimisation',
      {
        optimization: true,
        running: true,
        progress: genetic,
        partialRuns: [run('a')],
        geneticSummary: { fitnessMetric: 'sharpe' },
      },
      'Running: generation 2 of 5, individual 3 of 8 · backtest 11 of 40 overall. Tabs update as each run completes.',
      { fitnessMetric: 'sharpe' },
    ],
    [
      'partial runs, no longer running, no final runs',
      { optimization: true, partialRuns: [run('a')], geneticSummary: { fitnessMetric: 'sharpe' } },
      'Optimization finishing — completed runs below.',
      null,
    ],
  ])('%s', (_name, entry, note, summary) => {
    expect(paneView(entry, 'main.py')).toEqual({
      kind: 'optimization',
      runs: [run('a')],
      stoppedEarly: false,
      geneticSummary: summary,
      inProgressNote: note,
    });
  });

  it('finished runs win over partial runs once the optimisation stops running', () => {
    const entry = { optimization: true, partialRuns: [run('a')], runs: [run('b')], stoppedEarly: true };
    expect(paneView(entry, '')).toEqual({
      kind: 'optimization',
      runs: [run('b')],
      stoppedEarly: true,
      geneticSummary: null,
      inProgressNote: null,
    });
  });

  it.each([
    [{ running: 1 }, true],
    [{ optimization: true, partialRuns: [{}] }, true],
    [{ optimization: false, runs: [{}] }, false],
    [{ error: '' }, false],
    [{ success: null }, false],
    [{ success: 0 }, true],
    ['text', false],
  ])('hasTestResultContent(%j) is %s', (entry, expected) => {
    expect(hasTestResultContent(entry)).toBe(expected);
  });

  it('headers without a title', () => {
    expect(paneView(undefined, ' ')).toEqual({ kind: 'empty', header: 'Test results' });
    expect(paneView({ running: true }, '')).toMatchObject({ header: 'Running backtest…' });
    expect(paneView({ error: 'x' }, '')).toMatchObject({ header: 'Backtest failed' });
    expect(paneView({ success: {} }, '')).toMatchObject({ header: 'Backtest result', reportTitle: 'Backtest result' });
    expect(paneView({ optimization: true, running: true, progress: {} }, '')).toMatchObject({
      header: 'Optimization (0/0)',
    });
  });
});

describe('optimisation runs', () => {
  it.each([
    ['a 25-character label', run('abcdefghijklmnopqrstuvwxy'), 0, 'abcdefghijklmnopqrs…'],
    ['a 20-character label', run(' abcdefghijklmnopqrst '), 0, 'abcdefghijklmnopqrst'],
    ['an empty label', run('  '), 3, 'Run 4'],
    ['no label', {}, 0, 'Run 1'],
  ])('tab label of %s', (_name, item, index, expected) => {
    expect(runTabLabel(item, index)).toBe(expected);
  });

  it.each([
    ['2', 5, '2'],
    ['2', 2, '0'],
    ['x', 3, '0'],
  ])('selection %s kept for %i runs: %s', (selected, count, expected) => {
    expect(keptRunSelection(selected, count)).toBe(expected);
  });

  it('the shown run is the selection bounded to the list', () => {
    expect([shownRunIndex('7', 3), shownRunIndex('-1', 3), shownRunIndex('nope', 3)]).toEqual([2, 0, 0]);
  });

  it('header and status texts', () => {
    expect(optimizationHeader('main.py', 3, { fitnessMetric: 'sharpe_ratio' })).toBe(
      'Genetic optimization — main.py · 3 run(s) · fitness: sharpe_ratio',
    );
    expect(optimizationHeader('', 2, null)).toBe('Optimization results · 2 run(s)');
    expect(optimizationStatus(false, { stopped: true }, 'Running')).toBe('Stopped early — showing completed runs only.');
    expect(optimizationStatus(true, null, null)).toBe('Stopped early — showing completed runs only.');
    expect(optimizationStatus(false, null, '  note ')).toBe('note');
  });

  it('a stopped genetic optimisation says so although stoppedEarly is not set', () => {
    render(
      <TestResultsPane
        fileTitle="main.py"
        entry={{
          optimization: true,
          runs: [run('a', { error: 'x' })],
          geneticSummary: { fitnessMetric: 'sharpe', stopped: true },
        }}
        resultsPaneVisible
      />,
    );
    expect(screen.getByRole('status').textContent).toBe('Stopped early — showing completed runs only.');
    expect(screen.getByRole('heading').textContent).toBe('Genetic optimization — main.py · 1 run(s) · fitness: sharpe');
  });

  it('keeps the third tab when runs arrive, and goes back to the first when the list is shorter', () => {
    const runs = (n: number) => Array.from({ length: n }, (_, i) => run(`run ${i + 1}`, { error: `failed ${i + 1}` }));
    const view = (n: number) => <OptimizationResultsView fileTitle="main.py" runs={runs(n)} resultsPaneVisible />;
    const { rerender } = render(view(3));
    fireEvent.click(screen.getByRole('tab', { name: 'run 3' }));
    expect(screen.getByRole('tabpanel', { name: 'run 3' }).textContent).toContain('failed 3');
    act(() => rerender(view(5)));
    expect(screen.getByRole('tab', { name: 'run 3' }).getAttribute('aria-selected')).toBe('true');
    act(() => rerender(view(2)));
    expect(screen.getByRole('tab', { name: 'run 1' }).getAttribute('aria-selected')).toBe('true');
    expect(screen.getByRole('tabpanel', { name: 'run 1' }).textContent).toContain('failed 1');
  });

  it('a run without result, and the hint without an entry', () => {
    render(<OptimizationResultsView fileTitle="" runs={[{ label: '' }]} resultsPaneVisible />);
    expect(screen.getByRole('tabpanel', { name: 'Optimization run 1' }).textContent).toBe('No result for this run.');
  });
});

afterEach(() => {
  document.body.innerHTML = '';
});

describe('the empty pane', () => {
  it('names the file and points to Test', () => {
    render(<TestResultsPane fileTitle="main.py" entry={undefined} resultsPaneVisible />);
    const pane = screen.getByRole('region', { name: 'Test results' });
    expect(pane.textContent).toBe('Result for main.pyNo backtest result for this file yet. Run Test from the toolbar.');
  });
});
