// What a log row shows besides its text: the time, the event class of its badge and its meta line.

import type { LogLineRow } from './logRows';

const timeOfDay = new Intl.DateTimeFormat(undefined, {
  hour: '2-digit',
  minute: '2-digit',
  second: '2-digit',
  hourCycle: 'h23',
});

/** The time of a row: a date-time as 24-hour hours, minutes and seconds; any other text as it is; "—" for none. */
export function formatLogTime(at: unknown): string {
  const text = typeof at === 'string' ? at.trim() : '';
  if (text === '') return '—';
  // A date-time names its year; the date parser alone would also take a bare "5" or "12:01:02 PM" loosely.
  const moment = /\d{4}/.test(text) ? Date.parse(text) : Number.NaN;
  return Number.isFinite(moment) ? timeOfDay.format(moment) : text;
}

export type LogEventClass = 'stderr' | 'stdio' | 'error' | 'lifecycle' | 'deps' | 'default';

/** The class of an event type, which picks its badge's colours; first match wins. */
export function logEventClass(eventType: unknown): LogEventClass {
  const type = typeof eventType === 'string' ? eventType.trim().toLowerCase() : '';
  if (type === 'stderr') return 'stderr';
  if (type === 'stdout' || type === 'output') return 'stdio';
  if (type === 'error' || type === 'user_error') return 'error';
  if (type.startsWith('bulk_') || type === 'started' || type === 'stopped') return 'lifecycle';
  if (type.startsWith('deps_')) return 'deps';
  if (type === 'connection') return 'error';
  if (type === 'forward_result' || type === 'chart_started') return 'lifecycle';
  return 'default';
}

const runIdShown = 12;

/** The meta text of a row's head and its tooltip (the whole run id). */
export function logRowMeta(row: Pick<LogLineRow, 'symbol' | 'bundleLabel' | 'runId'>): { text: string; title: string } {
  const named = [row.symbol, row.bundleLabel].filter((part): part is string => typeof part === 'string' && part !== '');
  const runId = typeof row.runId === 'string' && row.runId !== '' ? row.runId : '';
  const shortRun = runId.length > runIdShown ? `${runId.slice(0, runIdShown)}…` : runId;
  const text = [...named, ...(shortRun ? [shortRun] : [])].join(' · ');
  const title = [...named, ...(runId ? [runId] : [])].join(' · ');
  return { text, title };
}
