import { describe, expect, it, vi } from 'vitest';
import { forwardRunHub } from './hubInstance';
import { forwardRunMarketsServices } from './marketsServices';
import { RunEventLogStore } from '../../workspace';

describe('the services markets takes', () => {
  it('are the page hub’s listeners and hooks and the one run-event log', () => {
    const listener = vi.fn();
    forwardRunMarketsServices.addRunListener('__ide_chart_watch__', listener);
    forwardRunHub.dispatchHubFrame({ type: 'chart_started', run_id: '__ide_chart_watch__' });
    forwardRunMarketsServices.removeRunListener('__ide_chart_watch__', listener);
    forwardRunHub.dispatchHubFrame({ type: 'chart_started', run_id: '__ide_chart_watch__' });
    expect(listener).toHaveBeenCalledTimes(1);
    expect(forwardRunMarketsServices.RunEventLogStore).toBe(RunEventLogStore);
    expect(RunEventLogStore.getState().logs.at(-1)?.eventType).toBe('chart_started');
    expect(forwardRunMarketsServices.onHubReconnect('not a hook')).toBeTypeOf('function');
  });
});
