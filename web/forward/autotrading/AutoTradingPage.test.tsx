import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { RunEventLogStore } from '../../workspace';
import { AutoTradingToolbar, BulkRunDetails } from './BulkRunDetails';
import { AutoTradingPage, BulkStatusPoller, ForwardRunCard, newBulkJobMemory, NoActiveRunsState } from './AutoTradingPage';
import type { AttachedAlgo, ChartTab } from '../../markets';
import { useChartTabStore } from '../../markets';

afterEach(() => {
  cleanup();
  RunEventLogStore.getState().clear();
});

const job = { running: true, state: { bulk_run_id: 'b1', target_mode: 'listed', equity_symbols: ['AAPL'] } };
const empty = { running: false, pending_resume: false, state: {} };

describe('status smoothing on the page', () => {
  it('keeps a seen job through two empty answers and drops it on the third', () => {
    const poller = new BulkStatusPoller();
    expect(poller.answer(job).status).toBe(job);
    expect(poller.answer(empty).status).toBe(job);
    expect(poller.answer(empty).status).toBe(job);
    expect(poller.answer(empty).status).toBe(empty);
  });

  it('shows the first answer after a delete unchanged', () => {
    const poller = new BulkStatusPoller();
    poller.answer(job);
    poller.deleted();
    expect(poller.answer(empty).status).toBe(empty);
    expect(poller.acceptNext).toBe(false);
  });

  it('keeps the job while a dialog holds the skip flag, without advancing the streak', () => {
    const poller = new BulkStatusPoller();
    poller.answer(job);
    poller.skip.current = true;
    for (let i = 0; i < 5; i += 1) expect(poller.answer(empty).status).toBe(job);
    expect(poller.hold.emptyStreak).toBe(0);
  });

  it('keeps the job through failed reads, counting from the first failure', () => {
    let now = 1_000;
    const poller = new BulkStatusPoller(() => now);
    poller.answer(job);
    expect(poller.failed()).toEqual({ status: job, failingSinceMs: 1_000, lostWithEngine: false });
    now = 9_000;
    expect(poller.failed()).toEqual({ status: job, failingSinceMs: 1_000, lostWithEngine: false });
  });

  it.each([
    ['after failed reads', (poller: BulkStatusPoller) => poller.failed(), false],
    ['after the hub lost the engine', () => undefined, true],
  ])('says the job stopped with the engine when it answers again without it %s', (_name, lose, hubLost) => {
    const poller = new BulkStatusPoller();
    poller.answer(job);
    lose(poller);
    const view = poller.answer(empty, hubLost);
    expect(view.lostWithEngine).toBe(true);
    expect(view.status).toMatchObject({ running: false, state: job.state });
    // Any number of later empty answers keep saying so; the card never vanishes by itself.
    for (let i = 0; i < 5; i += 1) expect(poller.answer(empty).lostWithEngine).toBe(true);
  });

  it('shows the job again when the engine answers with it, and drops the stopped note on a new job', () => {
    const poller = new BulkStatusPoller();
    poller.answer(job);
    poller.failed();
    expect(poller.answer(job)).toEqual({ status: job, failingSinceMs: null, lostWithEngine: false });
    poller.failed();
    poller.answer(empty);
    const next = { running: true, state: { bulk_run_id: 'b2' } };
    expect(poller.answer(next)).toEqual({ status: next, failingSinceMs: null, lostWithEngine: false });
  });

  it('a delete ends the stopped note', () => {
    const poller = new BulkStatusPoller();
    poller.answer(job);
    poller.failed();
    poller.answer(empty);
    poller.deleted();
    expect(poller.answer(empty)).toEqual({ status: empty, failingSinceMs: null, lostWithEngine: false });
  });

  it('says nothing of a job that was stopped before the engine was lost', () => {
    const memory = newBulkJobMemory();
    const before = new BulkStatusPoller(Date.now, memory);
    before.answer(job);
    // Stopped by the user: the engine still lists it, no longer running, and the page is left during the hold.
    before.answer({ running: false, pending_resume: false, state: job.state });
    memory.engineLost = true;
    const after = new BulkStatusPoller(Date.now, memory);
    expect(after.answer(empty)).toMatchObject({ lostWithEngine: false, status: empty });
  });

  it('remembers the job across visits: a page shown again after the loss still says it stopped', () => {
    const memory = newBulkJobMemory();
    const before = new BulkStatusPoller(Date.now, memory);
    before.answer(job);
    memory.engineLost = true;
    const after = new BulkStatusPoller(Date.now, memory);
    expect(after.answer(empty)).toMatchObject({ lostWithEngine: true, status: { state: job.state } });
  });

  it('notes when the engine last answered', () => {
    let now = 7_000;
    const poller = new BulkStatusPoller(() => now);
    expect(poller.lastAnswerAtMs).toBeNull();
    poller.answer(job);
    now = 9_000;
    poller.failed();
    expect(poller.lastAnswerAtMs).toBe(7_000);
  });

  it('a failed read with no job shown shows none', () => {
    expect(new BulkStatusPoller().failed().status).toBeNull();
  });
});

const algo = (over: Partial<AttachedAlgo> = {}): AttachedAlgo => ({
  id: 'zv-algo-1',
  bundlePath: '/w/momentum.morvex.json',
  label: '',
  forwardParams: {
    a: { type: 'int', value: '1' },
    b: { type: 'int', value: '1' },
    c: { type: 'int', value: '1' },
    d: { type: 'int', value: '1' },
    e: { type: 'int', value: '1' },
  },
  fundamentalsPaths: [],
  includeFactors: true,
  timerIntervalMs: 45_000,
  forwardRunActive: true,
  forwardRunError: null,
  attachedAtMs: null,
  forwardRunStartedAtMs: null,
  ...over,
});
const tab = (over: Partial<ChartTab> = {}) =>
  ({
    tabId: ' tab-1 ',
    asset: 'AAPL',
    timeframe: '5Min',
    indicators: [],
    orvantelixAlgos: [],
    fundamentalsSymbolOverride: null,
    ...over,
  }) as ChartTab;

describe('forward-run card', () => {
  it('shows the heading, details and opens the chart', () => {
    const onOpenChart = vi.fn();
    render(<ForwardRunCard tab={tab()} algo={algo()} now={1000} onOpenChart={onOpenChart} />);
    expect(screen.getByRole('heading', { name: 'AAPL' })).toBeTruthy();
    expect(screen.getByText('5MIN')).toBeTruthy();
    expect(screen.getByText('tab-1')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Expand strategy details' }));
    expect(screen.getByText('45 s')).toBeTruthy();
    expect(screen.getByText('5 params: a, b, c, d…')).toBeTruthy();
    expect(screen.getByText('(attach time unknown)')).toBeTruthy();
    expect(screen.getAllByText('momentum').length).toBeGreaterThan(0);
    fireEvent.click(screen.getByRole('button', { name: 'Open chart' }));
    expect(onOpenChart).toHaveBeenCalledWith(' tab-1 ');
  });

  it('shows a run of a lost engine unreachable instead of RUNNING', () => {
    vi.useFakeTimers({ now: 200_000, toFake: ['Date', 'setInterval', 'clearInterval'] });
    try {
      render(<ForwardRunCard tab={tab()} algo={algo()} onOpenChart={() => {}} engineLostAtMs={70_000} />);
      expect(screen.queryByText('RUNNING')).toBeNull();
      expect(screen.getByTestId('engine-unreachable').textContent).toBe('Engine unreachable for 2m 10s');
    } finally {
      vi.useRealTimers();
    }
  });

  it('names a tab without a ticker and shows the default timer', () => {
    render(
      <ForwardRunCard
        tab={tab({ asset: 'Chart 3' })}
        algo={algo({ timerIntervalMs: null, attachedAtMs: 1 })}
        now={60_001}
        onOpenChart={() => {}}
      />,
    );
    expect(screen.getByRole('heading', { name: 'Chart (no symbol)' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Expand strategy details' }));
    expect(screen.getByText('Default (hub / bundle)')).toBeTruthy();
    expect(screen.getByText(/1m 0s/)).toBeTruthy();
  });

  it('moves an open card’s elapsed time with the page’s clock', async () => {
    vi.useFakeTimers({ now: 1_000_000 });
    // No engine answers here: the poll fails quietly and the page shows the cards alone.
    vi.stubGlobal('fetch', vi.fn().mockRejectedValue(new Error('no engine here')));
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    try {
      useChartTabStore.getState().setChartTabs([tab({ orvantelixAlgos: [algo({ attachedAtMs: 995_000 })] })]);
      render(
        <MemoryRouter>
          <AutoTradingPage />
        </MemoryRouter>,
      );
      fireEvent.click(screen.getByRole('button', { name: 'Expand strategy details' }));
      expect(screen.getByText('5s')).toBeTruthy();
      act(() => vi.advanceTimersByTime(1000));
      expect(screen.getByText('6s')).toBeTruthy();
    } finally {
      cleanup();
      // The unmounted page's last poll ends on the stubbed fetch before it is restored.
      await vi.runAllTimersAsync();
      useChartTabStore.getState().setChartTabs([]);
      vi.unstubAllGlobals();
      vi.restoreAllMocks();
      vi.useRealTimers();
    }
  });

  it('shows the empty state text', () => {
    render(<NoActiveRunsState />);
    expect(screen.getByText('No active runs')).toBeTruthy();
  });
});

describe('bulk card buttons and badge', () => {
  it.each([
    [{ running: true, state: { bulk_run_id: 'b' } }, 'RUNNING', ['Edit run', 'Stop bulk run']],
    [{ running: false, pending_resume: false, state: { bulk_run_id: 'b' } }, 'STOPPED', ['Edit run', 'Delete run']],
    [{ pending_resume: true }, 'PENDING RESUME', ['Edit run', 'Delete run']],
  ])('%j', (status, badge, buttons) => {
    render(
      <MemoryRouter>
        <BulkRunDetails status={status} onEditRun={() => {}} />
      </MemoryRouter>,
    );
    const card = screen.getByRole('article');
    expect(within(card).getByText(badge)).toBeTruthy();
    const shown = within(card)
      .getAllByRole('button')
      .map((button) => button.textContent)
      .filter((text) => ['Edit run', 'Delete run', 'Stop bulk run'].includes(text ?? ''));
    expect(shown).toEqual(buttons);
  });

  it('shows a job of a lost engine unreachable, with no stop, edit or delete and no RUNNING', () => {
    vi.useFakeTimers({ now: 50_000, toFake: ['Date', 'setInterval', 'clearInterval'] });
    try {
      render(
        <BulkRunDetails
          status={{ running: true, state: { bulk_run_id: 'b' } }}
          onEditRun={() => {}}
          engineLostAtMs={38_000}
        />,
      );
      const card = screen.getByRole('article');
      expect(within(card).getByTestId('engine-unreachable').textContent).toBe('Engine unreachable for 12s');
      expect(within(card).queryByText('RUNNING')).toBeNull();
      expect(within(card).queryByRole('button', { name: /Stop bulk|Edit bulk|Delete bulk/ })).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it('says a job stopped with the engine and offers to start it again, starting nothing itself', () => {
    const onStartAgain = vi.fn();
    render(
      <BulkRunDetails
        status={{ running: false, state: { bulk_run_id: 'b' } }}
        onEditRun={() => {}}
        lostWithEngine
        onStartAgain={onStartAgain}
      />,
    );
    expect(screen.getByRole('status').textContent).toContain('This bulk job stopped when the engine was lost.');
    expect(onStartAgain).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Start the bulk run again from its saved run' }));
    expect(onStartAgain).toHaveBeenCalledTimes(1);
  });

  it('shows the resume note and disables the log buttons without a job id', () => {
    render(<BulkRunDetails status={{ pending_resume: true }} />);
    fireEvent.click(screen.getByRole('button', { name: 'Expand bulk run details' }));
    expect(screen.getByText(/A saved bulk job is on disk/)).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Download bulk run logs as CSV' }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole('button', { name: 'Clear bulk run logs from this list' }) as HTMLButtonElement).disabled).toBe(
      true,
    );
  });

  it('shows listed symbols and clears only the job’s log lines', () => {
    const store = RunEventLogStore.getState();
    store.append({ level: 'info', eventType: 'bulk_symbol_tick', summary: 'tick', runId: '__bulk_forward__b' });
    store.append({ level: 'info', eventType: 'started', summary: 'chart', runId: 'zv-algo-1' });
    store.append({ level: 'error', eventType: 'bulk_forward_start_failed', summary: 'failed' });
    render(
      <BulkRunDetails
        status={{
          running: true,
          state: { bulk_run_id: 'b', equity_symbols: ['A', 'B'], crypto_symbols: ['X/Y'], timer_interval_ms: 90_000 },
        }}
      />,
    );
    expect(screen.getByText('3 in rotation')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Expand bulk run details' }));
    expect(screen.getByText('Listed equities')).toBeTruthy();
    expect(screen.getByText('Listed crypto')).toBeTruthy();
    expect(screen.getByText('2 min')).toBeTruthy();
    act(() => fireEvent.click(screen.getByRole('button', { name: 'Clear bulk run logs from this list' })));
    expect(RunEventLogStore.getState().logs.map((entry) => entry.summary)).toEqual(['chart', 'failed']);
  });

  it('hides New Bulk Run while a job is present', () => {
    const { rerender } = render(<AutoTradingToolbar onRefresh={() => {}} onNewRun={() => {}} />);
    expect(screen.getByRole('button', { name: 'Configure a new batch run' })).toBeTruthy();
    rerender(<AutoTradingToolbar onRefresh={() => {}} onNewRun={() => {}} showNewBulkRun={false} disabled />);
    expect(screen.queryByRole('button', { name: 'Configure a new batch run' })).toBeNull();
    expect((screen.getByRole('button', { name: 'Reload chart tabs from disk' }) as HTMLButtonElement).disabled).toBe(true);
  });
});
