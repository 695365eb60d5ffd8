// The local bulk job's card: state, summary, details and log tabs, CSV, and the stop, edit and delete actions.
import {
  useEffect,
  useId,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type MutableRefObject,
  type ReactElement,
  type ReactNode,
} from 'react';
import {
  appConfig,
  ArrowDown2,
  ArrowRight2,
  Badge,
  Button,
  errorToMessage,
  friendlyErrorMessage,
  Tabs,
  toastError,
  useBusy,
} from '../../frame';
import { isDesktopShell } from '../../workspace';
import { RunLogPanel } from '../../workspace';
import { downloadBulkRunLogsCsv } from '../logs/runLogCsv';
import { bulkStatusState, formatDateTimeShort, formatIntervalMs, type BulkForwardStatus } from '../hub/bulkStatus';
import { bulkRunWsId } from '../hub/forwardRunOperations';
import { bumpBulkGeneration, connectForwardHub, dropQueuedBulkStarts, stopBulkForward } from '../hub/hubInstance';
import { RunEventLogStore } from '../../workspace';
import { hubErrorText } from '../hub/forwardRunHub';
import { clearBulkForwardState } from '../hub/runPayloads';
import { useRunEventLogEntries } from '../logs/ForwardRunLogsPanel';
import { EngineUnreachableBadge } from '../hub/engineLink';
import {
  bulkBadgeVariant,
  bulkDisplayState,
  bulkSummary,
  cleanStringList,
  lastUpdatedText,
  storedNumber,
  type BulkDisplayState,
} from './bulkDisplay';
import { BulkRunConfirmations, DeleteBulkRunButton, EditBulkRunButton, StopBulkRunButton } from './BulkRunControls';

export const bulkStopFailedText = 'Could not stop the bulk run.';

export const bulkDraftConfigKeys = ['auto_trading_bulk_draft', 'auto_trading_bulk_last_submit_meta'] as const;

/** Removes every local trace of a deleted bulk job: its log lines, queued starts and two old config keys. */
export async function clearBulkForwardLocalClientArtifacts(): Promise<void> {
  RunEventLogStore.getState().clearBulkForwardRelatedLogs();
  bumpBulkGeneration();
  dropQueuedBulkStarts();
  if (!isDesktopShell()) return;
  try {
    await appConfig.init();
    await appConfig.removeMultiple([...bulkDraftConfigKeys]);
  } catch (error) {
    console.warn('[clearBulkForwardLocalClientArtifacts] app_config cleanup failed:', error);
  }
}

export const bulkStripeClass = (state: BulkDisplayState): string =>
  state === 'RUNNING'
    ? 'border-l-[3px] border-l-lime'
    : state === 'PENDING RESUME'
      ? 'border-l-[3px] border-l-warning-border'
      : '';

export function logViewportStyle() {
  return { maxHeight: 'min(360px, 45vh)', height: 'min(360px, 45vh)' };
}

export function CollapsibleSymbolList({ items, measureKey }: { items: string[]; measureKey: string }) {
  const clean = items.map((item) => item.trim()).filter(Boolean);
  const joined = clean.join('\u0000');
  const [expanded, setExpanded] = useState(false);
  const [overflows, setOverflows] = useState(false);
  const boxRef = useRef<HTMLDivElement>(null);
  useEffect(() => setExpanded(false), [joined, measureKey]);
  useLayoutEffect(() => {
    const box = boxRef.current;
    if (!box || expanded) return;
    const measure = () => setOverflows(box.scrollHeight > box.clientHeight + 1);
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(box);
    return () => observer.disconnect();
  }, [joined, measureKey, expanded]);
  if (clean.length === 0) return null;
  return (
    <div>
      <div
        ref={boxRef}
        className="overflow-hidden rounded border border-[var(--color-border-standard)] p-1 font-mono text-[11px] leading-[1.625]"
        style={expanded ? undefined : { maxHeight: `${11 * 1.625 * 4}px` }}
      >
        {clean.map((item, index) => (
          <span key={`${index}:${item}`} className="whitespace-nowrap">
            {index > 0 ? (
              <span aria-hidden="true" className="opacity-60">
                ,{' '}
              </span>
            ) : null}
            {item}
          </span>
        ))}
      </div>
      {overflows || expanded ? (
        <button type="button" className="text-xs underline" aria-expanded={expanded} onClick={() => setExpanded(!expanded)}>
          {expanded ? 'Less' : 'More'}
        </button>
      ) : null}
    </div>
  );
}

export function BulkSymbolsSection({
  symbolsResolved,
  equitiesListed,
  cryptoListed,
}: {
  symbolsResolved: string[];
  equitiesListed: string[];
  cryptoListed: string[];
}) {
  if (symbolsResolved.length > 0)
    return (
      <Term label="Symbols (rotation order)" wide>
        <CollapsibleSymbolList items={symbolsResolved} measureKey={`sym:${symbolsResolved.length}`} />
      </Term>
    );
  if (equitiesListed.length > 0 || cryptoListed.length > 0)
    return (
      <>
        {equitiesListed.length > 0 ? (
          <Term label="Listed equities" wide>
            <CollapsibleSymbolList items={equitiesListed} measureKey={`eq:${equitiesListed.length}`} />
          </Term>
        ) : null}
        {cryptoListed.length > 0 ? (
          <Term label="Listed crypto" wide>
            <CollapsibleSymbolList items={cryptoListed} measureKey={`cr:${cryptoListed.length}`} />
          </Term>
        ) : null}
      </>
    );
  return (
    <Term label="Symbol list" wide>
      No symbol list in saved status (e.g. broad &quot;all&quot; scope without a resolved roster yet).
    </Term>
  );
}

export function Term({ label, children, wide = false }: { label: string; children: ReactNode; wide?: boolean }) {
  return (
    <div className={wide ? 'col-span-full' : undefined}>
      <dt className="text-xs text-[var(--color-text-secondary)]">{label}</dt>
      <dd className="text-sm">{children}</dd>
    </div>
  );
}

export function BulkSummaryGrid({ status }: { status: BulkForwardStatus | null }) {
  return (
    <dl className="grid grid-cols-2 gap-2 sm:grid-cols-4">
      {bulkSummary(status).map(([label, value]) => (
        <Term key={label} label={label}>
          {value}
        </Term>
      ))}
    </dl>
  );
}

/** The Details tab's grid, shared by the local and cloud bulk cards. */
export function BulkDetailsGrid({ status }: { status: BulkForwardStatus | null }) {
  const state = bulkStatusState(status);
  const id = typeof state.bulk_run_id === 'string' ? state.bulk_run_id.trim() : '';
  const updated = lastUpdatedText(state.last_updated_utc, formatDateTimeShort);
  return (
    <dl className="grid grid-cols-2 gap-2">
      <Term label="Bulk run id" wide>
        <span className="font-mono break-all">{id || '—'}</span>
      </Term>
      <BulkSymbolsSection
        symbolsResolved={cleanStringList(state.symbols)}
        equitiesListed={cleanStringList(state.equity_symbols)}
        cryptoListed={cleanStringList(state.crypto_symbols)}
      />
      <Term label="Data feed">{(typeof state.data_feed === 'string' && state.data_feed.trim()) || '—'}</Term>
      <Term label="Timer interval">{formatIntervalMs(state.timer_interval_ms) ?? '—'}</Term>
      <Term label="Last cycle">{storedNumber(state.last_cycle)}</Term>
      <Term label="Last symbol index">{storedNumber(state.last_symbol_index)}</Term>
      {updated !== undefined ? <Term label="State last updated (UTC)">{updated}</Term> : null}
    </dl>
  );
}

/** Toasts each new non-empty error text of a job once. */
export function useJobErrorToast(text: string): void {
  const last = useRef('');
  useEffect(() => {
    if (text === '' || text === last.current) return;
    last.current = text;
    toastError(friendlyErrorMessage(text, { fallback: 'Bulk run error.' }));
  }, [text]);
}

/** The chevron that opens and closes a card's details region. */
export function DetailsToggle({
  expanded,
  onToggle,
  regionId,
  expandLabel,
  collapseLabel,
}: {
  expanded: boolean;
  onToggle(): void;
  regionId: string;
  expandLabel: string;
  collapseLabel: string;
}) {
  return (
    <Button
      variant="ghost"
      size="xs"
      iconOnly
      icon={expanded ? <ArrowDown2 size={18} /> : <ArrowRight2 size={18} />}
      aria-label={expanded ? collapseLabel : expandLabel}
      aria-expanded={expanded}
      aria-controls={regionId}
      onClick={onToggle}
    />
  );
}

/** Open/closed and the active tab of a bulk card; closing it always returns it to the Details tab. */
export function useBulkCardDetails(regionPrefix: string) {
  const regionId = `${regionPrefix}${useId()}`;
  const [expanded, setExpanded] = useState(false);
  const [tab, setTab] = useState('details');
  const toggle = () => {
    if (expanded) setTab('details');
    setExpanded(!expanded);
  };
  return { regionId, expanded, tab, setTab, toggle };
}

export interface BulkJobCardProps {
  /** The heading, also the card's accessible name. */
  title: string;
  heading?: 'h3' | 'h4';
  /** The frame's look; the state's stripe is added. */
  className: string;
  status: BulkForwardStatus;
  details: ReturnType<typeof useBulkCardDetails>;
  /** The action column at the right. */
  actions?: ReactNode;
  /** The expanded part. */
  children: ReactNode;
  /** Shown in place of the state's badge (and its stripe): what the status cannot say, such as a lost engine. */
  stateBadge?: ReactNode;
  /** A line under the summary, shown open or closed. */
  notice?: ReactNode;
}

/** A bulk job's card, local or cloud: chevron, title, timeframe, state badge and summary; the rest when open. */
export function BulkJobCard({
  title,
  heading: Heading = 'h3',
  className,
  status,
  details,
  actions,
  children,
  stateBadge,
  notice,
}: BulkJobCardProps) {
  const state = bulkStatusState(status);
  const display = bulkDisplayState(status);
  const stripe = stateBadge ? 'border-l-[3px] border-l-error' : bulkStripeClass(display);
  return (
    <article aria-label={title} className={`${className} ${stripe}`}>
      <div className="flex items-start gap-2">
        <DetailsToggle
          expanded={details.expanded}
          onToggle={details.toggle}
          regionId={details.regionId}
          expandLabel="Expand bulk run details"
          collapseLabel="Collapse bulk run details"
        />
        <div className="flex min-w-0 flex-1 flex-col gap-2">
          <div className="flex items-center gap-2">
            <Heading className="text-sm font-semibold">{title}</Heading>
            <span className="text-xs uppercase">
              {(typeof state.timeframe_ui === 'string' && state.timeframe_ui.trim()) || '—'}
            </span>
            {stateBadge ?? (
              <Badge size="sm" variant={bulkBadgeVariant(display) ?? ('plain' as never)}>
                {display}
              </Badge>
            )}
          </div>
          <BulkSummaryGrid status={status} />
          {notice}
        </div>
        {actions ? <div className="flex flex-col gap-2">{actions}</div> : null}
      </div>
      {details.expanded ? children : null}
    </article>
  );
}

/** A log button of the expanded card: its accessible label, tooltip and state. */
export interface BulkLogButton {
  label: string;
  title: string;
  disabled: boolean;
  onClick(): void;
  icon?: ReactElement;
}

export interface BulkCardBodyProps {
  status: BulkForwardStatus;
  details: ReturnType<typeof useBulkCardDetails>;
  /** The number of log lines, the Logs tab's badge when above 0. */
  logCount: number;
  /** Buttons shown before Download and Clear while the Logs tab is active. */
  logActions?: ReactNode;
  download: Omit<BulkLogButton, 'label' | 'title'>;
  clear: BulkLogButton;
  /** Under the details grid. */
  detailsNote?: ReactNode;
  /** The Logs tab's content. */
  logs: ReactNode;
}

/** The expanded part of a bulk card: Details and Logs tabs, the log buttons, and the active tab's content. */
export function BulkCardBody({
  status,
  details,
  logCount,
  logActions,
  download,
  clear,
  detailsNote,
  logs,
}: BulkCardBodyProps) {
  return (
    <div id={details.regionId} className="mt-3 flex flex-col gap-2">
      <div className="flex flex-wrap items-center gap-2">
        <Tabs
          variant="border"
          size="sm"
          activeKey={details.tab}
          onChange={details.setTab}
          items={[
            { key: 'details', label: 'Details' },
            { key: 'logs', label: 'Logs', badge: logCount > 0 ? logCount : undefined },
          ]}
        />
        {details.tab === 'logs' ? logActions : null}
        <Button
          variant="primary"
          size="sm"
          icon={download.icon}
          aria-label="Download bulk run logs as CSV"
          title="Export log lines for this bulk job to a UTF-8 CSV file"
          disabled={download.disabled}
          onClick={download.onClick}
        >
          Download logs
        </Button>
        <Button
          variant="danger"
          size="sm"
          icon={clear.icon}
          aria-label={clear.label}
          title={clear.title}
          disabled={clear.disabled}
          onClick={clear.onClick}
        >
          Clear logs
        </Button>
      </div>
      {details.tab === 'details' ? (
        <>
          <BulkDetailsGrid status={status} />
          {detailsNote}
        </>
      ) : (
        logs
      )}
    </div>
  );
}

export interface BulkRunDetailsProps {
  status: BulkForwardStatus;
  onEditRun?: () => void;
  onBulkDeleted?: () => unknown;
  skipBulkEmptyPollRef?: MutableRefObject<boolean>;
  /** When the engine was lost (null while it answers): the job is shown unreachable, not as its last status. */
  engineLostAtMs?: number | null;
  /** The engine answered again without this job: it stopped with the engine. */
  lostWithEngine?: boolean;
  /** Opens the editor on the job's saved run; nothing starts until the user submits it. */
  onStartAgain?: () => void;
}

export const bulkLostWithEngineText = 'This bulk job stopped when the engine was lost. Start it again from its saved run.';

export const bulkLocalLogsEmptyMessage =
  'No log lines for this bulk job yet. Open this tab while the batch is running to stream stdout, stderr, and cycle events from the hub. Local actions (enqueue, start) from this machine also appear here.';

export function BulkRunDetails({
  status,
  onEditRun,
  onBulkDeleted,
  skipBulkEmptyPollRef,
  engineLostAtMs = null,
  lostWithEngine = false,
  onStartAgain,
}: BulkRunDetailsProps) {
  const details = useBulkCardDetails('autotrading-bulk-detail-');
  const { busy: stopping, run: runStop } = useBusy();
  const { busy: deleting, run: runDelete } = useBusy();
  const [stopOpen, setStopOpen] = useState(false);
  const [deleteOpen, setDeleteOpen] = useState(false);
  const { busy: downloading, run: runDownload } = useBusy();

  const state = bulkStatusState(status);
  const bulkId = typeof state.bulk_run_id === 'string' ? state.bulk_run_id.trim() : '';
  const logId = bulkRunWsId(bulkId);
  const allLogs = useRunEventLogEntries();
  const rows = useMemo(() => (logId === '' ? [] : allLogs.filter((entry) => entry.runId === logId)), [allLogs, logId]);
  const unreachable = engineLostAtMs !== null;
  // While the engine is lost nothing runs there: no Stop, and the last status is no longer the job's state.
  const running = Boolean(status.running) && !unreachable;
  const pending = Boolean(status.pending_resume) && !unreachable;

  useJobErrorToast(typeof state.last_error === 'string' ? state.last_error.trim() : '');

  if (skipBulkEmptyPollRef) skipBulkEmptyPollRef.current = deleteOpen || deleting || stopOpen;

  const logsShown = details.expanded && details.tab === 'logs';
  useEffect(() => {
    if (logsShown) connectForwardHub().catch(() => undefined);
  }, [logsShown]);

  const stop = () =>
    runStop(async () => {
      try {
        await connectForwardHub();
        stopBulkForward();
      } catch (error) {
        // The job stays shown as the status reports it; the user can stop again.
        // The hub's own socket failure is no text for the user.
        const shown = error instanceof Error && error.message === hubErrorText ? '' : error;
        toastError(errorToMessage(shown, bulkStopFailedText));
      } finally {
        setStopOpen(false);
      }
    });

  const remove = () =>
    runDelete(async () => {
      try {
        await connectForwardHub().catch(() => undefined);
        stopBulkForward();
        await clearBulkForwardState();
        await clearBulkForwardLocalClientArtifacts();
        setDeleteOpen(false);
        await onBulkDeleted?.();
      } catch (error) {
        toastError(errorToMessage(error, 'Could not delete bulk run.'));
      }
    });

  const download = () =>
    runDownload(async () => {
      try {
        await downloadBulkRunLogsCsv(rows, bulkId);
      } catch {
        // The export reports nothing here.
      }
    });

  const hasJob = running || pending || bulkId !== '';
  return (
    <>
      <BulkJobCard
        title="Bulk forward (batch)"
        className="rounded-lg border border-[var(--color-border-standard)] bg-[var(--color-bg-elevated)] p-3"
        status={status}
        details={details}
        stateBadge={unreachable ? <EngineUnreachableBadge lostAtMs={engineLostAtMs} /> : undefined}
        notice={
          lostWithEngine ? (
            <div role="status" className="flex flex-wrap items-center gap-2 text-xs text-warning">
              <span>{bulkLostWithEngineText}</span>
              {onStartAgain ? (
                <Button
                  variant="primary"
                  size="sm"
                  aria-label="Start the bulk run again from its saved run"
                  title="Opens the bulk run editor on the saved run; nothing starts until you submit it."
                  onClick={onStartAgain}
                >
                  Start again
                </Button>
              ) : null}
            </div>
          ) : null
        }
        actions={
          <>
            {onEditRun && hasJob && !unreachable ? (
              <EditBulkRunButton place="local" running={running} disabled={deleting || stopOpen} onClick={onEditRun} />
            ) : null}
            {onEditRun && hasJob && !running && !unreachable ? (
              <DeleteBulkRunButton
                place="local"
                disabled={deleting || stopping || stopOpen || deleteOpen}
                onClick={() => setDeleteOpen(true)}
              />
            ) : null}
            {running ? (
              <StopBulkRunButton
                place="local"
                stopping={stopping}
                disabled={stopping || deleting || stopOpen}
                onClick={() => setStopOpen(true)}
              />
            ) : null}
          </>
        }
      >
        <BulkCardBody
          status={status}
          details={details}
          logCount={rows.length}
          download={{ disabled: logId === '' || rows.length === 0 || downloading, onClick: () => void download() }}
          clear={{
            label: 'Clear bulk run logs from this list',
            title: 'Remove log lines for this bulk job only (chart and other runs are unchanged)',
            disabled: logId === '' || rows.length === 0,
            onClick: () => RunEventLogStore.getState().clearLogsForRunId(logId),
          }}
          detailsNote={
            pending && !running ? (
              <p className="text-xs">
                A saved bulk job is on disk. Use <em>bulk_resume</em> from the forward-run hub (or restart from New Bulk Run)
                to continue.
              </p>
            ) : null
          }
          logs={
            <div style={logViewportStyle()}>
              <RunLogPanel
                rows={rows}
                autoScroll
                logCapDisclaimerVariant="local"
                emptyMessage={bulkLocalLogsEmptyMessage}
                layout="fill"
              />
            </div>
          }
        />
      </BulkJobCard>
      <BulkRunConfirmations
        place="local"
        stop={{ open: stopOpen, busy: stopping, onClose: () => setStopOpen(false), onConfirm: () => void stop() }}
        remove={{ open: deleteOpen, busy: deleting, onClose: () => setDeleteOpen(false), onConfirm: () => void remove() }}
      />
    </>
  );
}

export interface AutoTradingToolbarProps {
  onRefresh(): void;
  disabled?: boolean;
  onNewRun(): void;
  showNewBulkRun?: boolean;
}

export function AutoTradingToolbar({
  onRefresh,
  disabled = false,
  onNewRun,
  showNewBulkRun = true,
}: AutoTradingToolbarProps) {
  return (
    <div role="toolbar" aria-label="AutoTrading actions" className="flex gap-2">
      {showNewBulkRun ? (
        <Button
          variant="primary"
          size="sm"
          aria-label="Configure a new batch run"
          title="Configure a new batch run"
          onClick={onNewRun}
        >
          New Bulk Run
        </Button>
      ) : null}
      <Button
        variant="primary"
        size="sm"
        aria-label="Reload chart tabs from disk"
        title="Reload chart tabs from disk"
        disabled={disabled}
        onClick={onRefresh}
      >
        Refresh
      </Button>
    </div>
  );
}
