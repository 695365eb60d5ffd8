import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AlgoChipStyles } from '../../markets';
import { attachedAlgo } from '../hub/testing/fakeRunEnv';
import { algoChipLabel, algoChipState, AttachedAlgosList } from './AttachedAlgosList';
import { ChartTabStore } from '../../markets';

afterEach(cleanup);

const algo = attachedAlgo;

describe('algoChipLabel', () => {
  it.each([
    [
      'trend_follow',
      {
        fast: { type: 'int', value: '10' },
        Slow: { type: 'int', value: '30' },
        flag: { type: 'bool', value: 'true' },
        note: { type: 'str', value: ' ' },
      },
      'trend_follow (10, true, 30)',
    ],
    ['  ', {}, 'algo'],
    ['x', ['not', 'a map'], 'x'],
    ['x', { zone: 3, a: null }, 'x (3)'],
  ])('%j with %j is %j', (label, params, expected) => {
    expect(algoChipLabel(label, params)).toBe(expected);
  });
});

describe('chip state', () => {
  it.each([
    [{ forwardRunActive: true, forwardRunError: ' boom ' }, 'error'],
    [{ forwardRunActive: true, forwardRunError: null }, 'running'],
    [{ forwardRunActive: 'true' as unknown as boolean, forwardRunError: '' }, 'idle'],
    [{ forwardRunActive: false, forwardRunError: '  ' }, 'idle'],
  ])('%j is %s', (fields, state) => {
    expect(algoChipState(fields)).toBe(state);
  });

  it.each([
    [{ forwardRunActive: true, forwardRunError: null }, 'unreachable'],
    [{ forwardRunActive: true, forwardRunError: 'boom' }, 'unreachable'],
    [{ forwardRunActive: false, forwardRunError: 'restore failed' }, 'error'],
    [{ forwardRunActive: false, forwardRunError: null }, 'idle'],
  ])('with the engine lost, %j is %s', (fields, state) => {
    expect(algoChipState(fields, true)).toBe(state);
  });
});

describe('a lost engine on the chips', () => {
  afterEach(() => vi.useRealTimers());

  it('shows every running chip unreachable with the time since the loss, never running', () => {
    vi.useFakeTimers({ now: 100_000, toFake: ['Date', 'setInterval', 'clearInterval'] });
    render(
      <AttachedAlgosList
        chartTabId="t"
        engineLostAtMs={95_000}
        algos={[algo('a', { forwardRunActive: true }), algo('b', { forwardRunActive: true }), algo('c')]}
        onClickAlgo={() => {}}
      />,
    );
    const chips = screen.getAllByTestId('attached-algo-chip');
    expect(chips.map((chip) => chip.dataset.state)).toEqual(['unreachable', 'unreachable', 'idle']);
    expect(screen.getAllByTestId('engine-unreachable').map((node) => node.textContent)).toEqual([
      'Engine unreachable for 5s',
      'Engine unreachable for 5s',
    ]);
    expect(chips[0]!.title).toContain('Status: Engine unreachable for 5s');
    expect(chips[0]!.title).not.toContain('Running');
    act(() => void vi.advanceTimersByTime(60_000));
    expect(screen.getAllByTestId('engine-unreachable')[0]!.textContent).toBe('Engine unreachable for 1m 5s');
  });
});

describe('AttachedAlgosList', () => {
  it('renders nothing without a tab id or algos', () => {
    const { container } = render(<AttachedAlgosList chartTabId={null} algos={[algo('a')]} onClickAlgo={() => {}} />);
    expect(container.innerHTML).toBe('');
    render(<AttachedAlgosList chartTabId="t" algos={[]} onClickAlgo={() => {}} />);
    expect(container.innerHTML).toBe('');
  });

  it('tints chips by state, shows their tooltip and disables only the restarting one', () => {
    const onRefresh = vi.fn();
    const onClick = vi.fn();
    render(
      <AttachedAlgosList
        chartTabId="t"
        algos={[
          algo('a', { forwardRunActive: true, forwardRunError: 'engine said no' }),
          algo('b', { forwardRunActive: true }),
        ]}
        onClickAlgo={onClick}
        onRefreshAlgo={onRefresh}
        refreshingAlgoId="b"
      />,
    );
    const [chipA, chipB] = screen.getAllByTestId('attached-algo-chip');
    expect(chipA!.className).toContain(AlgoChipStyles.chipError);
    expect(chipA!.title).toBe('a\n/ws/a.morvex.json\nError: engine said no');
    expect(chipB!.className).toContain(AlgoChipStyles.chipRunning);
    expect(chipB!.title).toBe('b\n/ws/b.morvex.json\nStatus: Running');
    expect((screen.getByRole('button', { name: 'Restart b forward run' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Restart a forward run' }));
    expect(onRefresh).toHaveBeenCalledWith('a');
    expect(onClick).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'a' }));
    expect(onClick).toHaveBeenCalledWith('a');
  });

  it('has no restart buttons without onRefreshAlgo', () => {
    render(<AttachedAlgosList chartTabId="t" algos={[algo('a')]} onClickAlgo={() => {}} />);
    expect(screen.queryByRole('button', { name: /^Restart/ })).toBeNull();
  });

  it('asks before removal, then stops the run (idle too) and removes the algo at its position', () => {
    const stopRun = vi.fn();
    const remove = vi.fn();
    ChartTabStore.setState({ removeChartTabOrvantelixAlgoAt: remove });
    render(<AttachedAlgosList chartTabId="t" algos={[algo('a'), algo('b')]} onClickAlgo={() => {}} stopRun={stopRun} />);
    fireEvent.click(screen.getByRole('button', { name: 'Remove b' }));
    expect(screen.getByText('Remove algo from chart?')).toBeTruthy();
    expect(
      screen.getByText('"b" will be detached from this chart. Any active forward run for it will be stopped.'),
    ).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(stopRun).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Remove b' }));
    fireEvent.click(screen.getByRole('button', { name: 'Remove' }));
    expect(stopRun).toHaveBeenCalledWith('b');
    expect(remove).toHaveBeenCalledWith('t', 1);
    expect(screen.queryByText('Remove algo from chart?')).toBeNull();
  });
});
