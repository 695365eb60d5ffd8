import { memo, useRef, type RefObject } from 'react';
import { Badge, joinClassNames, type BadgeVariant } from '../../frame';
import { formatLogTime, logEventClass, logRowMeta, type LogEventClass } from './logFormat';
import { hasText, type LogLineRow } from './logRows';
import { useLogRowOverflow } from './useLogRowOverflow';

export interface LogRowProps {
  row: LogLineRow;
  stripe?: boolean;
  expanded?: boolean;
  shellRef?: RefObject<HTMLElement | null>;
  onToggle?: () => void;
  onRowHeightChange?: (rowId: string, height: number) => void;
  onOverflowChange?: (rowId: string, overflows: boolean) => void;
}

/**
 * A collapsed summary is drawn from its first characters only: a line of megabytes would otherwise be laid out
 * whole to show one cut line. Far more than any row is wide, so it is cut by the ellipsis all the same.
 */
export const collapsedSummaryChars = 4000;

const monospaced = new Set(['stdout', 'stderr', 'output']);

const classBadge: Record<LogEventClass, string> = {
  stderr: '!border-warning-border !bg-warning-bg !text-warning',
  stdio: '!border-border-subtle !bg-bg-elevated !text-text-secondary',
  error: '!border-error-border !bg-error-bg !text-error',
  lifecycle: '!border-border-lime-medium !bg-bg-lime-subtle !text-lime',
  deps: '!border-info-border !bg-info-bg !text-info',
  default: '!border-border-subtle !bg-transparent !text-text-tertiary',
};

const levelLook = {
  info: 'border-l-info bg-info-bg',
  warn: 'border-l-warning bg-warning-bg',
  error: 'border-l-error bg-error-bg',
} as const;

// Even rows get a faint extra shade over their level's tint.
const stripeShade = { backgroundImage: 'linear-gradient(rgba(127, 127, 127, 0.06), rgba(127, 127, 127, 0.06))' };

function levelOf(level: unknown): keyof typeof levelLook {
  return level === 'warn' || level === 'error' ? level : 'info';
}

/** One log line: a head with time, event badge and meta, the summary, and when expanded its detail. */
export const LogRow = memo(function LogRow({
  row,
  stripe = false,
  expanded = false,
  shellRef,
  onToggle,
  onRowHeightChange,
  onOverflowChange,
}: LogRowProps) {
  const summaryRef = useRef<HTMLDivElement>(null);
  const rowRef = useRef<HTMLDivElement>(null);
  const summary = typeof row.summary === 'string' ? row.summary : String(row.summary ?? '');
  const detail = hasText(row.detail) ? row.detail : '';
  const level = levelOf(row.level);
  const eventType = typeof row.eventType === 'string' ? row.eventType : '';
  const canExpand = useLogRowOverflow(summaryRef, rowRef, {
    shellRef,
    expanded,
    summary,
    rowId: row.id,
    hasDetail: detail !== '',
    onRowHeightChange,
    onOverflowChange,
  });
  const meta = logRowMeta(row);
  const badgeVariant: BadgeVariant = level === 'error' ? 'error' : level === 'warn' ? 'warning' : 'section';

  return (
    <div
      ref={rowRef}
      data-log-row={row.id}
      data-expanded={expanded || undefined}
      style={stripe ? stripeShade : undefined}
      className={joinClassNames(
        'flex min-h-[52px] flex-col gap-0.5 border-l-[3px] px-3 py-1.5',
        levelLook[level],
        canExpand && 'hover:bg-bg-hover',
      )}
    >
      <div className="flex min-w-0 items-center gap-2">
        <span className="shrink-0 font-mono text-[10px] tabular-nums text-text-tertiary">{formatLogTime(row.at)}</span>
        <Badge
          size="sm"
          variant={badgeVariant}
          className={joinClassNames('!normal-case', classBadge[logEventClass(eventType)])}
        >
          {eventType}
        </Badge>
        {meta.text && (
          <span className="max-w-[200px] truncate text-[10px] text-text-tertiary" title={meta.title}>
            {meta.text}
          </span>
        )}
        {canExpand && (
          <button
            type="button"
            className="ml-auto shrink-0 px-1 text-[10px] text-text-tertiary hover:text-text-primary"
            aria-label={expanded ? 'Collapse log line' : 'Expand log line'}
            aria-expanded={expanded}
            onClick={onToggle}
          >
            {expanded ? '▲' : '▼'}
          </button>
        )}
      </div>
      <div
        ref={summaryRef}
        className={joinClassNames(
          'min-w-0 text-[11px] leading-[15px]',
          expanded ? 'whitespace-pre-wrap break-words' : 'truncate',
          monospaced.has(eventType) && 'font-mono',
          level === 'error' ? 'text-error' : level === 'warn' ? 'text-warning' : 'text-text-primary',
        )}
      >
        {expanded || summary.length <= collapsedSummaryChars ? summary : summary.slice(0, collapsedSummaryChars)}
      </div>
      {expanded && detail !== '' && (
        <pre className="mt-1 whitespace-pre-wrap break-words rounded-sm border border-border-subtle bg-bg-elevated p-2 font-mono text-[11px] leading-[16px] text-text-secondary">
          {detail}
        </pre>
      )}
    </div>
  );
});
