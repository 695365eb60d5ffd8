import { act, cleanup, fireEvent, render, renderHook, screen, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { progressDisplay, progressPercent, progressText, type BacktestProgress } from './backtestProgress';
import { IdeBottomPanel } from './IdeBottomPanel';
import { OrvantelixOutputPanelProvider, useOrvantelixOutputPanel, type IdeOutputPanel } from './OutputPanelProvider';
import { errorBadgeText, newOutputItemId } from './outputItems';
import { ProgressBar } from './ProgressBar';

afterEach(cleanup);

/** Commits wait for a frame (or 100 ms when frames are held back). */
const nextCommit = () => act(() => new Promise<void>((resolve) => setTimeout(resolve, 150)));

function renderOutput(children?: ReactNode) {
  let panel: IdeOutputPanel | null = null;
  let renders = 0;
  function Probe() {
    panel = useOrvantelixOutputPanel();
    renders += 1;
    return null;
  }
  const view = render(
    <OrvantelixOutputPanelProvider>
      <Probe />
      {children}
    </OrvantelixOutputPanelProvider>,
  );
  return {
    view,
    get panel(): IdeOutputPanel {
      if (!panel) throw new Error('no panel');
      return panel;
    },
    get renders() {
      return renders;
    },
  };
}

describe('the output state', () => {
  it('keeps the last 200 of 201 appends, in order, in one update', async () => {
    const output = renderOutput();
    const before = output.renders;
    act(() => {
      for (let i = 0; i < 201; i += 1) output.panel.appendOutputLine(`line ${i}`);
    });
    expect(output.panel.outputItems).toEqual([]);
    await nextCommit();
    expect(output.renders - before).toBe(1);
    const texts = output.panel.outputItems.map((item) => (item.type === 'text' ? item.text : ''));
    expect(texts).toHaveLength(200);
    expect(texts[0]).toBe('line 1');
    expect(texts[199]).toBe('line 200');
  });

  it('keeps the order and the bound across clears made between frames', async () => {
    const output = renderOutput();
    act(() => {
      output.panel.appendOutputLine('gone');
      output.panel.appendOutputLine('gone too', { variant: 'error' });
      output.panel.clearOutput();
      output.panel.appendOutputLine('bad', { variant: 'error' });
      output.panel.appendOutputPlot({ kind: 'matplotlib', png: 'AAAA' });
      output.panel.appendOutputLine('kept');
      output.panel.clearOutputErrors();
      output.panel.appendOutputLine('last', { variant: 'error' });
    });
    await nextCommit();
    expect(output.panel.outputItems.map((item) => (item.type === 'text' ? [item.text, item.variant] : ['plot']))).toEqual([
      ['plot'],
      ['kept', 'default'],
      ['last', 'error'],
    ]);
  });

  it('stamps items with an id and a local time text', async () => {
    const output = renderOutput();
    act(() => output.panel.appendOutputLine('a'));
    await nextCommit();
    const [item] = output.panel.outputItems;
    expect(item?.id).toMatch(/^out-\d+-[0-9a-z]{0,9}$/);
    expect(item?.ts).toMatch(/\d/);
    expect(newOutputItemId(1234)).toMatch(/^out-1234-[0-9a-z]{0,9}$/);
  });

  it('expands on every append, also after the user collapsed it, and not on clearing', async () => {
    const output = renderOutput();
    expect(output.panel.isCollapsed).toBe(true);
    act(() => output.panel.appendOutputLine('a'));
    await nextCommit();
    expect(output.panel.isCollapsed).toBe(false);
    act(() => output.panel.toggle());
    expect(output.panel.isCollapsed).toBe(true);
    act(() => output.panel.appendOutputPlot({ kind: 'plotly', figure: { data: [] } }));
    await nextCommit();
    expect(output.panel.isCollapsed).toBe(false);
    act(() => output.panel.toggle());
    act(() => output.panel.clearOutput());
    await nextCommit();
    expect(output.panel.isCollapsed).toBe(true);
  });

  it('keeps progress and inspector state until replaced or cleared', () => {
    const output = renderOutput();
    expect([output.panel.backtestProgress, output.panel.debugInspector]).toEqual([null, null]);
    act(() => output.panel.setBacktestProgress({ phase: 'single', current: 1, total: 2 }));
    expect(output.panel.backtestProgress).toEqual({ phase: 'single', current: 1, total: 2 });
    act(() => output.panel.clearBacktestProgress());
    expect(output.panel.backtestProgress).toBeNull();
  });

  it('refuses the hook outside its provider', () => {
    expect(() => renderHook(() => useOrvantelixOutputPanel())).toThrow(
      'useOrvantelixOutputPanel must be used within OrvantelixOutputPanelProvider',
    );
  });
});

describe('progress', () => {
  it.each<[string, BacktestProgress, string]>([
    ['a backtest at its start', { phase: 'single', current: 0, total: 1 }, 'Backtest running (0%)'],
    ['a backtest on its bars', { phase: 'single', current: 120, total: 480 }, 'Bar 120/480 (25%)'],
    ['a grid run', { current: 3, total: 8 }, 'Run 3/8 (38%)'],
    [
      'a genetic individual',
      {
        phase: 'genetic',
        generation: 2,
        generations: 5,
        individual: 3,
        populationSize: 10,
        totalSteps: 50,
        currentStep: 13,
      },
      'Gen 2/5 · 3/10 (26%)',
    ],
    ['nothing of nothing', { current: 0, total: 0 }, 'Backtest running (0%)'],
    ['5 of nothing, a full bar', { current: 5, total: 0 }, 'Backtest running (100%)'],
    [
      'a genetic progress without its numbers',
      { phase: 'genetic', generation: 0, generations: 5, individual: 3, populationSize: 10, totalSteps: 0, currentStep: 0 },
      'Backtest running (0%)',
    ],
  ])('shows %s', (_, progress, text) => {
    const { value, max, label } = progressDisplay(progress);
    expect(progressText(progressPercent(value, 0, max), label)).toBe(text);
  });

  it('holds the percentage between 0 and 100 and draws it as the bar', () => {
    expect([progressPercent(-5), progressPercent(250), progressPercent(5, 0, 0), progressPercent(1, 0, 3)]).toEqual([
      0, 100, 0, 33,
    ]);
    render(<ProgressBar value={30} min={10} max={50} label="Bar 30" />);
    const bar = screen.getByRole('progressbar');
    expect([
      bar.getAttribute('aria-valuenow'),
      bar.getAttribute('aria-valuemin'),
      bar.getAttribute('aria-valuemax'),
    ]).toEqual(['30', '10', '50']);
    expect((bar.firstElementChild as HTMLElement).style.width).toBe('50%');
    expect(screen.getByText('Bar 30 (50%)')).toBeTruthy();
  });
});

describe('the bottom panel', () => {
  it.each([
    [1, '1 error'],
    [2, '2 errors'],
  ])('badges %i error lines as %j, and loses the badge when errors are cleared', async (count, badge) => {
    expect(errorBadgeText(count)).toBe(badge);
    const output = renderOutput(<IdeBottomPanel />);
    act(() => {
      output.panel.appendOutputLine('ok');
      for (let i = 0; i < count; i += 1) output.panel.appendOutputLine(`bad ${i}`, { variant: 'error' });
    });
    await nextCommit();
    expect(screen.getByTestId('output-error-badge').textContent).toBe(badge);
    act(() => output.panel.clearOutputErrors());
    await nextCommit();
    expect(screen.queryByTestId('output-error-badge')).toBeNull();
  });

  it('starts collapsed, expands on the first line, and shows its empty text after clearing', async () => {
    const output = renderOutput(<IdeBottomPanel />);
    expect(screen.getByRole('button', { name: 'Expand output panel' })).toBeTruthy();
    expect(screen.queryByRole('tab', { name: 'Logs' })).toBeNull();
    act(() => output.panel.appendOutputLine('hello'));
    await nextCommit();
    expect(screen.getByRole('button', { name: 'Collapse output panel' })).toBeTruthy();
    expect(screen.getAllByRole('tab').map((tab) => tab.textContent)).toEqual(['Logs', 'Debug', 'Terminal']);
    act(() => output.panel.clearOutput());
    await nextCommit();
    expect(screen.getByText('Run or format code; messages appear here.')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Collapse output panel' })).toBeTruthy();
  });

  it('shows the progress in the collapsed header', () => {
    const output = renderOutput(<IdeBottomPanel />);
    act(() => output.panel.setBacktestProgress({ phase: 'single', current: 120, total: 480 }));
    expect(within(screen.getByTestId('output-progress')).getByText('Bar 120/480 (25%)')).toBeTruthy();
  });

  it('keeps its layers mounted, turns to Debug when a debug run starts and stays there after it', async () => {
    const output = renderOutput(<IdeBottomPanel />);
    act(() => output.panel.appendOutputLine('x'));
    await nextCommit();
    const layer = (name: string) => output.view.container.querySelector(`[role="tabpanel"][aria-label="${name}"]`);
    expect(['Logs', 'Debug', 'Terminal'].map((name) => layer(name)?.getAttribute('aria-hidden'))).toEqual([
      'false',
      'true',
      'true',
    ]);
    fireEvent.click(screen.getByRole('tab', { name: 'Terminal' }));
    expect(screen.getByTestId('ide-terminal-layer')).toBeTruthy();
    fireEvent.click(screen.getByRole('tab', { name: 'Logs' }));
    expect(screen.getByTestId('ide-terminal-layer')).toBeTruthy();
    act(() => output.panel.setDebugInspector({ active: true }));
    expect(screen.getByRole('tab', { name: 'Debug' }).getAttribute('aria-selected')).toBe('true');
    act(() => output.panel.setDebugInspector({ active: false }));
    expect(screen.getByRole('tab', { name: 'Debug' }).getAttribute('aria-selected')).toBe('true');
    expect(layer('Logs')?.textContent).toContain('x');
  });
});
