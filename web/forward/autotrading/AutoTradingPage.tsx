// The AutoTrading page: the local bulk job's card and one card per chart-attached forward run marked active,
// the bulk status polled every 1500 ms and smoothed, a clock for the elapsed times, and the bulk editor.
import {
  createContext,
  memo,
  useCallback,
  useContext,
  useEffect,
  useId,
  useMemo,
  useRef,
  useState,
  type ReactNode,
} from 'react';
import { useNavigate } from 'react-router';
import { Badge, Button, Flash, PageHeader } from '../../frame';
import {
  loadChartTabs,
  newChartTabId,
  normalizeAttachedAlgos,
  saveChartTabs,
  type AttachedAlgo,
  type ChartTab,
} from '../../markets';
import {
  formatDateTimeShort,
  formatIntervalMs,
  hasBulkJob,
  holdBulkStatus,
  type BulkForwardStatus,
  type BulkStatusHold,
} from '../hub/bulkStatus';
import { bulkStatusPollMs } from '../hub/forwardRunOperations';
import { fetchBulkForwardStatus } from '../hub/runPayloads';
import { BulkForwardNewRunModal, type BulkForwardNewRunModalProps } from './BulkForwardNewRunModal';
import { AutoTradingToolbar, BulkRunDetails, DetailsToggle } from './BulkRunDetails';
import { activeForwardRuns, bundleName, formatElapsed, forwardInputsText, hasChartTicker } from './bulkDisplay';
import { localBulkTransport } from './bulkTransports';
import { armForwardRestore } from '../hub/forwardRestore';
import { EngineUnreachableBadge, useEngineLostAt } from '../hub/engineLink';
import { forwardRunHub } from '../hub/hubInstance';
import { rememberBulkSavedRun, startAgainTransport } from './lostBulkJob';
import { useChartTabStore } from '../../markets';

// ---- Chart tabs from disk ----

export async function readChartTabsForStore(): Promise<{ tabs: ChartTab[]; activeTabId: string | null }> {
  const stored = await loadChartTabs();
  const list = Array.isArray(stored.tabs) ? (stored.tabs as unknown[]) : [];
  if (list.length > 0) {
    const tabs = list.map((raw) => {
      const { orvantelixAlgoPath: _path, orvantelixForwardParams: _params, ...tab } = raw as Record<string, unknown>;
      return {
        ...tab,
        indicators: Array.isArray(tab.indicators) ? tab.indicators : [],
        orvantelixAlgos: normalizeAttachedAlgos(raw),
      } as ChartTab;
    });
    const stored_id = typeof stored.activeTabId === 'string' && stored.activeTabId !== '' ? stored.activeTabId : null;
    return { tabs, activeTabId: stored_id ?? tabs[0]?.tabId ?? null };
  }
  const tab = {
    tabId: newChartTabId(),
    asset: 'Chart',
    timeframe: 'D1',
    indicators: [],
    orvantelixAlgos: [],
  } as unknown as ChartTab;
  await saveChartTabs([tab], tab.tabId);
  return { tabs: [tab], activeTabId: tab.tabId };
}

export async function reloadChartTabs(
  setters: { setChartTabs(tabs: ChartTab[]): void; setActiveChartTabId(id: string | null): void },
  isCancelled: () => boolean = () => false,
): Promise<void> {
  const { tabs, activeTabId } = await readChartTabsForStore();
  if (isCancelled()) return;
  setters.setChartTabs(tabs);
  setters.setActiveChartTabId(activeTabId);
  // The chart-attached runs of the tabs just read are started again once their charts stream.
  armForwardRestore();
}

// ---- Clock and status ----

export function useNow(intervalMs = 1000): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), intervalMs);
    return () => clearInterval(timer);
  }, [intervalMs]);
  return now;
}

/** What the page shows of the local bulk job after one status answer or failure. */
export interface BulkJobView {
  status: BulkForwardStatus | null;
  /** Since when status reads fail (ms since the epoch), or null while they are answered. */
  failingSinceMs: number | null;
  /** The job was shown, the engine was lost, and the engine answered again without it. */
  lostWithEngine: boolean;
}

/** What the page knows of the local bulk job across visits: the job last shown and whether its engine was lost. */
export interface BulkJobMemory {
  lastJob: BulkForwardStatus | null;
  lostJob: BulkForwardStatus | null;
  failingSinceMs: number | null;
  /** The hub lost the engine since the last answer, even when no read failed (or no page was there to read). */
  engineLost: boolean;
}

export const newBulkJobMemory = (): BulkJobMemory => ({
  lastJob: null,
  lostJob: null,
  failingSinceMs: null,
  engineLost: false,
});

/** The page's memory, kept while the user visits other pages. */
export const pageBulkJobMemory = newBulkJobMemory();
let watchingEngineLoss = false;

/** From the page's first visit on (a job is known only from then), a loss of the engine is noted for the next answer. */
function watchEngineLoss(): void {
  if (watchingEngineLoss) return;
  watchingEngineLoss = true;
  forwardRunHub.onLinkChange(() => {
    if (forwardRunHub.engineLostAtMs !== null) pageBulkJobMemory.engineLost = true;
  });
}

/**
 * The page's smoothing of status answers: the hold, the accept flag, and the card's skip flag. A failed read is no
 * empty answer: the job last shown stays, and when the engine answers again without it the card says the job
 * stopped with the engine instead of vanishing.
 */
export class BulkStatusPoller {
  hold: BulkStatusHold = { emptyStreak: 0, holdSnapshot: null };
  acceptNext = false;
  readonly skip = { current: false };

  constructor(
    private readonly now: () => number = Date.now,
    private readonly memory: BulkJobMemory = newBulkJobMemory(),
  ) {}

  /** When the engine last answered a status read (ms since the epoch), or null. */
  lastAnswerAtMs: number | null = null;

  /** `engineLost`: the engine was lost since the last answer, even when no read failed. */
  answer(status: BulkForwardStatus | null, engineLost = false): BulkJobView {
    const memory = this.memory;
    this.lastAnswerAtMs = this.now();
    const acceptNext = this.acceptNext;
    this.acceptNext = false;
    const wasLost = memory.failingSinceMs !== null || memory.engineLost || engineLost;
    // Only a job that still ran can have stopped with the engine; one stopped before it is simply gone.
    const lastRan = memory.lastJob?.running === true || memory.lastJob?.pending_resume === true;
    memory.failingSinceMs = null;
    memory.engineLost = false;
    if (hasBulkJob(status)) {
      memory.lostJob = null;
    } else if (!acceptNext && (memory.lostJob !== null || (wasLost && lastRan))) {
      memory.lostJob = memory.lostJob ?? stoppedCopy(memory.lastJob!);
      this.hold = { emptyStreak: 0, holdSnapshot: null };
      return { status: memory.lostJob, failingSinceMs: null, lostWithEngine: true };
    }
    const result = holdBulkStatus(status, { ...this.hold, acceptNext, skipEmpty: this.skip.current });
    this.hold = { emptyStreak: result.emptyStreak, holdSnapshot: result.holdSnapshot };
    memory.lastJob = hasBulkJob(result.status) ? result.status : null;
    return { status: result.status, failingSinceMs: null, lostWithEngine: false };
  }

  failed(): BulkJobView {
    const memory = this.memory;
    this.acceptNext = false;
    memory.failingSinceMs ??= this.now();
    const shown = memory.lostJob ?? memory.lastJob;
    return { status: shown, failingSinceMs: memory.failingSinceMs, lostWithEngine: memory.lostJob !== null };
  }

  deleted(): void {
    this.hold = { emptyStreak: 0, holdSnapshot: null };
    this.acceptNext = true;
    this.memory.lastJob = null;
    this.memory.lostJob = null;
  }
}

/** The job as last shown, no longer running: the engine that ran it is gone. */
function stoppedCopy(status: BulkForwardStatus): BulkForwardStatus {
  return { ...status, running: false, pending_resume: false };
}

// ---- Cards ----

/** The page's clock, read only where a card shows the time: a tick re-renders those texts and nothing else. */
const PageClock = createContext<number | null>(null);

/** The page's one-second clock, held here so that a tick renders the times it feeds and not the page. */
function PageClockProvider({ children }: { children: ReactNode }) {
  const now = useNow(1000);
  return <PageClock.Provider value={now}>{children}</PageClock.Provider>;
}

function TimeOnChart({ attached, now }: { attached: number | null; now: number | undefined }) {
  const pageNow = useContext(PageClock);
  return <span>{attached === null ? '—' : formatElapsed((now ?? pageNow ?? Date.now()) - attached)}</span>;
}

/** `now`: the time the elapsed time counts to; without it, the page's clock. */
export function ForwardRunDetailGrid({ algo, now }: { algo: AttachedAlgo; now?: number }) {
  const path = typeof algo.bundlePath === 'string' ? algo.bundlePath.trim() : '';
  const label = (typeof algo.label === 'string' && algo.label.trim()) || bundleName(path);
  const runId = (typeof algo.id === 'string' && algo.id.trim()) || '—';
  const attached = typeof algo.attachedAtMs === 'number' && algo.attachedAtMs > 0 ? algo.attachedAtMs : null;
  const inputs = forwardInputsText(algo.forwardParams);
  // The attach time is fixed while the clock ticks; its locale text is made once, not on every tick.
  const since = useMemo(() => (attached === null ? null : formatDateTimeShort(attached)), [attached]);
  const files = Array.isArray(algo.fundamentalsPaths) ? algo.fundamentalsPaths : [];
  return (
    <div className="flex flex-col gap-2 text-sm">
      <div className="flex items-center gap-2">
        <span className="font-semibold">{label}</span>
        <span className="font-mono text-xs" title="Forward run id">
          {runId}
        </span>
        {algo.forwardRunError ? (
          <Badge size="sm" variant="error" className="max-w-full truncate">
            {algo.forwardRunError}
          </Badge>
        ) : null}
      </div>
      <dl className="grid grid-cols-2 gap-2">
        <div>
          <dt className="text-xs text-[var(--color-text-secondary)]">Bundle</dt>
          <dd>
            {bundleName(path)}
            {path !== '' ? (
              <div className="font-mono text-[11px] text-[var(--color-text-tertiary)]" title={path}>
                {path}
              </div>
            ) : null}
          </dd>
        </div>
        <div>
          <dt className="text-xs text-[var(--color-text-secondary)]">On chart</dt>
          <dd>
            <TimeOnChart attached={attached} now={now} />{' '}
            <span className="ml-1">{since === null ? '(attach time unknown)' : `(since ${since})`}</span>
          </dd>
        </div>
        <div>
          <dt className="text-xs text-[var(--color-text-secondary)]">Timer interval</dt>
          <dd>{formatIntervalMs(algo.timerIntervalMs) ?? 'Default (hub / bundle)'}</dd>
        </div>
        <div>
          <dt className="text-xs text-[var(--color-text-secondary)]">Forward inputs</dt>
          <dd title={inputs}>{inputs}</dd>
        </div>
        <div>
          <dt className="text-xs text-[var(--color-text-secondary)]">Fundamentals files</dt>
          <dd>{files.length === 0 ? 'None' : files.join(' · ')}</dd>
        </div>
      </dl>
    </div>
  );
}

export interface ForwardRunCardProps {
  tab: ChartTab;
  algo: AttachedAlgo;
  /** The time the open details count from; without it, the page's clock. */
  now?: number;
  onOpenChart(tabId: string): void;
  /** When the engine was lost: the run is shown unreachable instead of running. */
  engineLostAtMs?: number | null;
}

export const ForwardRunCard = memo(function ForwardRunCard({
  tab,
  algo,
  now,
  onOpenChart,
  engineLostAtMs = null,
}: ForwardRunCardProps) {
  const uid = useId();
  const [open, setOpen] = useState(false);
  const asset = typeof tab.asset === 'string' ? tab.asset.trim() : '';
  const timeframe = ((typeof tab.timeframe === 'string' && tab.timeframe.trim()) || 'D1').toUpperCase();
  const fundamentals = typeof tab.fundamentalsSymbolOverride === 'string' ? tab.fundamentalsSymbolOverride.trim() : '';
  const tabId = (typeof tab.tabId === 'string' && tab.tabId.trim()) || '—';
  const regionId = `autotrading-algo-detail-${uid}-${String(algo.id).replace(/\s/g, '')}`;
  return (
    <article
      aria-label={`Forward run ${hasChartTicker(asset) ? asset : 'Chart (no symbol)'}`}
      className={`flex items-start gap-2 rounded-lg border border-[var(--color-border-standard)] border-l-[3px] ${
        engineLostAtMs === null ? 'border-l-lime' : 'border-l-error'
      } bg-[var(--color-bg-elevated)] p-3`}
    >
      <DetailsToggle
        expanded={open}
        onToggle={() => setOpen(!open)}
        regionId={regionId}
        expandLabel="Expand strategy details"
        collapseLabel="Collapse strategy details"
      />
      <div className="flex min-w-0 flex-1 flex-col gap-2">
        <div className="flex items-center gap-2">
          <h3 className="text-sm font-semibold">{hasChartTicker(asset) ? asset : 'Chart (no symbol)'}</h3>
          <span className="text-xs">{timeframe}</span>
          {engineLostAtMs === null ? (
            <Badge size="sm" variant="accent">
              RUNNING
            </Badge>
          ) : (
            <EngineUnreachableBadge lostAtMs={engineLostAtMs} />
          )}
        </div>
        <dl className="flex gap-4 text-xs">
          <div>
            <dt className="text-[var(--color-text-secondary)]">Tab id</dt>
            <dd className="font-mono">{tabId}</dd>
          </div>
          {fundamentals !== '' ? (
            <div>
              <dt className="text-[var(--color-text-secondary)]">Fundamentals symbol</dt>
              <dd>{fundamentals}</dd>
            </div>
          ) : null}
        </dl>
        {open ? (
          <div id={regionId}>
            <ForwardRunDetailGrid algo={algo} now={now} />
          </div>
        ) : null}
      </div>
      <Button variant="primary" size="sm" onClick={() => onOpenChart(String(tab.tabId ?? ''))}>
        Open chart
      </Button>
    </article>
  );
});

export function NoActiveRunsState() {
  return (
    <div className="flex flex-col items-center gap-2 rounded-lg border border-[var(--color-border-standard)] bg-[var(--color-bg-elevated)] p-6 text-center">
      <Flash size={20} />
      <p className="font-semibold">No active runs</p>
      <p className="text-sm text-[var(--color-text-secondary)]">
        Start a <strong>bulk forward</strong> batch from <strong>New Bulk Run</strong>, or attach a bundle on a chart in
        Trade and enable a forward run. Active jobs appear here.
      </p>
    </div>
  );
}

// ---- Editor hosts ----

type EditorProps = Omit<BulkForwardNewRunModalProps, 'transport'>;

export function LocalBulkRunEditorModal(props: EditorProps) {
  return <BulkForwardNewRunModal {...props} transport={localBulkTransport} />;
}

// ---- The page ----

export function AutoTradingPage() {
  const navigate = useNavigate();
  const chartTabs = useChartTabStore((state) => state.chartTabs);
  const [refreshing, setRefreshing] = useState(false);
  const [editor, setEditor] = useState<'new' | 'edit' | null>(null);
  const [view, setView] = useState<BulkJobView>({ status: null, failingSinceMs: null, lostWithEngine: false });
  const status = view.status;
  const hubLostAt = useEngineLostAt();
  const pollerRef = useRef<BulkStatusPoller | null>(null);
  pollerRef.current ??= new BulkStatusPoller(Date.now, pageBulkJobMemory);
  const poller = pollerRef.current;
  const mounted = useRef(true);

  const fetchOnce = useCallback(async () => {
    try {
      const answer = await fetchBulkForwardStatus();
      if (mounted.current) setView(poller.answer(answer));
    } catch {
      if (mounted.current) setView(poller.failed());
    }
  }, [poller]);

  useEffect(() => {
    mounted.current = true;
    watchEngineLoss();
    void fetchOnce();
    const timer = setInterval(() => void fetchOnce(), bulkStatusPollMs);
    return () => {
      mounted.current = false;
      clearInterval(timer);
    };
  }, [fetchOnce]);

  const refresh = async () => {
    setRefreshing(true);
    try {
      const { setChartTabs, setActiveChartTabId } = useChartTabStore.getState();
      await reloadChartTabs({ setChartTabs, setActiveChartTabId });
      await fetchOnce();
    } catch {
      // An unreadable chart-tab file leaves the page as it was.
    } finally {
      setRefreshing(false);
    }
  };

  const onBulkDeleted = async () => {
    poller.deleted();
    await fetchOnce();
  };

  const runs = useMemo(() => activeForwardRuns(chartTabs), [chartTabs]);
  const bulkPresent = hasBulkJob(status);
  // The hub's loss shows at once; a status answer after it says the engine itself still answers (only its socket
  // dropped), and failing reads say it does not.
  const hubLossUnanswered = hubLostAt !== null && (poller.lastAnswerAtMs ?? 0) <= hubLostAt;
  const bulkLostAt = view.failingSinceMs ?? (hubLossUnanswered ? hubLostAt : null);
  const [startAgain, setStartAgain] = useState(false);
  const runningBulkId =
    status?.running === true && typeof status.state?.bulk_run_id === 'string' ? status.state.bulk_run_id.trim() : '';
  useEffect(() => {
    if (runningBulkId !== '') void rememberBulkSavedRun(runningBulkId);
  }, [runningBulkId]);
  const openChart = useCallback(
    (tabId: string) => {
      useChartTabStore.getState().setActiveChartTabId(tabId);
      void navigate('/trade');
    },
    [navigate],
  );

  return (
    <section aria-label="AutoTrading" className="flex flex-1 flex-col gap-4 overflow-y-auto p-4">
      <PageHeader
        title="AutoTrading"
        description="Lists the global bulk forward job (if any) and every chart-attached forward run. Same symbol on two tabs appears twice. Times update every second."
      />
      <AutoTradingToolbar
        onRefresh={() => void refresh()}
        disabled={refreshing}
        onNewRun={() => setEditor('new')}
        showNewBulkRun={!bulkPresent}
      />
      <LocalBulkRunEditorModal
        open={editor !== null && !startAgain}
        mode={editor === 'edit' ? 'edit' : 'new'}
        onClose={() => setEditor(null)}
      />
      <BulkForwardNewRunModal
        open={editor !== null && startAgain}
        mode="edit"
        transport={startAgainTransport}
        onClose={() => {
          setEditor(null);
          setStartAgain(false);
        }}
      />
      {!bulkPresent && runs.length === 0 ? (
        <NoActiveRunsState />
      ) : (
        <div className="flex flex-col gap-3">
          {bulkPresent && status ? (
            <BulkRunDetails
              status={status}
              onEditRun={() => setEditor('edit')}
              onBulkDeleted={onBulkDeleted}
              skipBulkEmptyPollRef={poller.skip}
              engineLostAtMs={view.lostWithEngine ? null : bulkLostAt}
              lostWithEngine={view.lostWithEngine}
              onStartAgain={() => {
                setStartAgain(true);
                setEditor('edit');
              }}
            />
          ) : null}
          <PageClockProvider>
            {runs.map(({ tab, algo }) => (
              <ForwardRunCard
                key={`${tab.tabId}:${algo.id}`}
                tab={tab}
                algo={algo}
                onOpenChart={openChart}
                engineLostAtMs={hubLostAt}
              />
            ))}
          </PageClockProvider>
        </div>
      )}
    </section>
  );
}
