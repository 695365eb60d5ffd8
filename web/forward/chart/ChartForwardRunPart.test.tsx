import { act, cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ChartForwardRunHandlers, AttachedAlgo } from '../../markets';
import { attachedAlgo, bundleText, fakeRunEnv } from '../hub/testing/fakeRunEnv';
import { ChartForwardRunPart } from './ChartForwardRunPart';

afterEach(cleanup);

const algo = attachedAlgo;

function setUp(algos: AttachedAlgo[]) {
  const fake = fakeRunEnv({
    tabs: [
      {
        tabId: 't1',
        asset: 'AAPL',
        timeframe: 'D1',
        indicators: [],
        orvantelixAlgos: algos,
        fundamentalsSymbolOverride: null,
      },
    ],
  });
  for (const a of algos) fake.state.files.set(a.bundlePath, bundleText());
  fake.env.waitForRunStopped = () => Promise.resolve();
  fake.env.sleep = () => Promise.resolve();
  let handlers: ChartForwardRunHandlers = {};
  const tasks: Array<Promise<void>> = [];
  let chain: Promise<void> = Promise.resolve();
  const enqueue = (task: () => unknown) => {
    chain = chain
      .then(() => task())
      .then(
        () => undefined,
        () => undefined,
      );
    tasks.push(chain);
    return chain;
  };
  const lastSeen = { timeframe: 'D1', symbol: null as string | null };
  const props = (tabId: string, symbol: string, timeframe: string) => ({
    tabId,
    symbol,
    timeframe,
    algos,
    enqueue,
    lastSeen,
    env: fake.env,
    patchChartTabOrvantelixAlgoById: fake.env.patchAlgo,
    setOrvantelixAlgoForwardRunActive: fake.env.setAlgoRunActive,
    onHandlers: (given: ChartForwardRunHandlers) => (handlers = given),
  });
  const view = render(<ChartForwardRunPart {...props('t1', 'AAPL', 'D1')} />);
  const settle = async () => {
    await act(async () => {
      await Promise.all(tasks);
      await new Promise((resolve) => setTimeout(resolve, 0));
      await Promise.all(tasks);
    });
  };
  const starts = () => fake.state.actions.filter((a) => a.action === 'start').map((a) => a.runId);
  return { ...fake, view, props, settle, starts, handlers: () => handlers };
}

describe('ChartForwardRunPart', () => {
  it('restarts every attached algo on a timeframe change and only running ones on a symbol change', async () => {
    const { view, props, settle, starts, state } = setUp([algo('run', { forwardRunActive: true }), algo('idle')]);
    view.rerender(<ChartForwardRunPart {...props('t1', 'AAPL', '1Hour')} />);
    await settle();
    expect(starts()).toEqual(['run', 'idle']);
    expect(state.events[0]).toMatchObject({
      eventType: 'timeframe_changed_restart',
      summary: 'Chart timeframe changed D1 -> 1Hour; re-initializing 2 attached algo(s).',
    });
    state.actions.length = 0;
    view.rerender(<ChartForwardRunPart {...props('t1', 'MSFT', '1Hour')} />);
    await settle();
    expect(starts()).toEqual(['run']);
    expect(state.events.find((e) => e.eventType === 'symbol_changed_restart')!.summary).toBe(
      'Chart symbol changed AAPL -> MSFT; re-initializing 1 running algo(s).',
    );
  });

  it('switching to another tab restarts nothing', async () => {
    const { view, props, settle, state } = setUp([algo('run', { forwardRunActive: true })]);
    view.rerender(<ChartForwardRunPart {...props('t2', 'TSLA', '1Week')} />);
    await settle();
    expect(state.actions).toEqual([]);
    expect(state.events).toEqual([]);
  });

  it('the restart button clears the error and re-runs the algo with stop first', async () => {
    const { settle, state, handlers } = setUp([algo('a', { forwardRunError: 'old' })]);
    act(() => handlers().onRefreshAlgo!('a'));
    await settle();
    expect(state.actions.map((a) => `${a.action}:${a.runId}`)).toEqual(['stop:a', 'start:a']);
    expect(state.events.find((e) => e.eventType === 'connecting')!.summary).toBe(
      'Restarting forward run for AAPL (a.morvex.json)',
    );
    expect(state.tabs[0]!.orvantelixAlgos[0]!.forwardRunError).toBeNull();
    expect(vi.isMockFunction(handlers().onRefreshAlgo)).toBe(false);
  });
});
