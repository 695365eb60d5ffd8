// Memory readings of the shell, the interface and the engine, the engine's broker REST usage, how each
// value is rated and formatted, and the loop that polls them.

import {
  brokerRestDangerPct,
  brokerRestLimitPerMinute,
  brokerRestWarnPct,
  chartCacheDangerMb,
  chartCacheWarnMb,
  heapDangerMb,
  heapWarnMb,
  rssDangerMb,
  rssWarnMb,
} from '../appConstants';
import { isObject } from '../jsonShape';

export const memoryPollMs = 4000;
export const memoryPollOfflineMs = 30000;
export const cacheFootprintEveryMs = 2000;
export const engineMemoryRoute = '/app-memory-stats';
export const engineMemoryOperation = 'py-core.appMemoryStats';

const MB = 1024 * 1024;

/** REST calls of the engine's strategy runtime to the broker in a rolling window. */
export interface BrokerRestUsage {
  windowSeconds: number;
  countLastWindow: number;
  limitPerMinute: number;
  remainingEstimate: number;
  utilizationPct: number;
  byCategory: Record<string, unknown>;
}

export interface AppMemoryStats {
  shellRssBytes: number | null;
  heapUsedBytes: number | null;
  pythonRssBytes: number | null;
  alpacaHttp: BrokerRestUsage | null;
  updatedAt: number | null;
}

export type MemoryTone = 'stable' | 'warn' | 'danger' | 'muted';
export type ChipTone = 'normal' | 'warn' | 'danger' | 'muted';

/** A number from a number or a text holding one; null counts as 0; anything else is NaN. */
function numberOf(value: unknown): number {
  if (value === null) return 0;
  if (typeof value === 'number') return value;
  if (typeof value === 'string' && value.trim() !== '') return Number(value.trim());
  return Number.NaN;
}

/** The usage the engine reports under `alpaca_http`, or null when it reports no call count. */
export function parseBrokerRestUsage(raw: unknown): BrokerRestUsage | null {
  if (!isObject(raw)) return null;
  const count = numberOf(raw.count_last_window);
  if (!Number.isFinite(count) || count < 0) return null;
  const givenLimit = numberOf(raw.limit_per_minute);
  const limit = Number.isFinite(givenLimit) && givenLimit > 0 ? givenLimit : brokerRestLimitPerMinute;
  const givenWindow = numberOf(raw.window_seconds);
  const windowSeconds = Number.isNaN(givenWindow) || givenWindow === 0 ? 60 : givenWindow;
  const givenRemaining = numberOf(raw.remaining_estimate);
  const remaining = !Number.isNaN(givenRemaining) && givenRemaining !== 0 ? givenRemaining : limit - count;
  const givenPct = numberOf(raw.utilization_pct);
  return {
    windowSeconds,
    countLastWindow: Math.floor(count),
    limitPerMinute: limit,
    remainingEstimate: Math.max(0, remaining),
    utilizationPct: Number.isFinite(givenPct) ? givenPct : (count / limit) * 100,
    byCategory: isObject(raw.by_category) ? raw.by_category : {},
  };
}

export function brokerRestTone(usage: BrokerRestUsage | null): MemoryTone {
  if (usage === null || !Number.isFinite(usage.utilizationPct)) return 'muted';
  if (usage.utilizationPct >= brokerRestDangerPct) return 'danger';
  if (usage.utilizationPct >= brokerRestWarnPct) return 'warn';
  return 'stable';
}

export function brokerRestChipText(usage: BrokerRestUsage | null): string {
  return usage === null ? '--' : `${usage.countLastWindow}/${usage.limitPerMinute}`;
}

export interface BrokerCategoryRow {
  category: string;
  count: number;
}

/** Categories with calls, most calls first, equal counts by name. */
export function brokerCategoryRows(byCategory: unknown): BrokerCategoryRow[] {
  if (!isObject(byCategory)) return [];
  return Object.entries(byCategory)
    .map(([category, value]) => ({ category, count: numberOf(value) }))
    .filter((row) => Number.isFinite(row.count) && row.count > 0)
    .sort((a, b) => b.count - a.count || (a.category < b.category ? -1 : a.category > b.category ? 1 : 0));
}

/** Megabytes of a byte count, or undefined when it is not a finite number of at least 0. */
function megabytes(bytes: unknown): number | undefined {
  return typeof bytes === 'number' && Number.isFinite(bytes) && bytes >= 0 ? bytes / MB : undefined;
}

export type MemoryKind = 'heap' | 'process';

export function memoryTone(kind: MemoryKind, bytes: unknown): MemoryTone {
  const mb = megabytes(bytes);
  if (mb === undefined) return 'muted';
  const [warn, danger] = kind === 'heap' ? [heapWarnMb, heapDangerMb] : [rssWarnMb, rssDangerMb];
  if (mb >= danger) return 'danger';
  if (mb >= warn) return 'warn';
  return 'stable';
}

function chipToneOf(tone: MemoryTone): ChipTone {
  return tone === 'stable' ? 'normal' : tone;
}

export function chipMemoryTone(kind: MemoryKind, bytes: unknown): ChipTone {
  return chipToneOf(memoryTone(kind, bytes));
}

export function chartCacheChipTone(bytes: unknown): ChipTone {
  const mb = megabytes(bytes);
  if (mb === undefined) return 'muted';
  if (mb >= chartCacheDangerMb) return 'danger';
  if (mb >= chartCacheWarnMb) return 'warn';
  return 'normal';
}

/** The monitor's rating of the chart cache: a missing value counts as calm. */
export function chartCacheTone(bytes: unknown): MemoryTone {
  const tone = chartCacheChipTone(bytes);
  return tone === 'normal' || tone === 'muted' ? 'stable' : tone;
}

export function formatBytes(bytes: unknown): string {
  const mb = megabytes(bytes);
  if (mb === undefined) return '--';
  const n = bytes as number;
  if (n < 1024) return `${Math.round(n)} B`;
  if (n < MB) return `${(n / 1024).toFixed(1)} KB`;
  return `${mb.toFixed(2)} MB`;
}

export function formatMegabytes(bytes: unknown): string {
  const mb = megabytes(bytes);
  if (mb === undefined) return '--';
  return mb >= 1024 ? `${(mb / 1024).toFixed(2)} GB` : `${mb.toFixed(1)} MB`;
}

export function formatWholeMegabytes(bytes: unknown): string {
  const mb = megabytes(bytes);
  return mb === undefined ? '--' : `${Math.round(mb)} MB`;
}

// ---- Reading the sources ----

/** The shell's resident memory from `get_native_memory_stats`, or null on any failure. */
export async function readShellMemory(getStats: () => Promise<unknown>): Promise<number | null> {
  try {
    const stats = await getStats();
    const rss = isObject(stats) ? stats.rss_bytes : undefined;
    return typeof rss === 'number' && Number.isFinite(rss) ? rss : null;
  } catch {
    return null;
  }
}

export interface EngineMemoryReading {
  rss: number | null;
  usage: BrokerRestUsage | null;
  ok: boolean;
}

/** What the engine reading needs of the local-engine client. */
export interface EngineMemoryClient {
  backendBaseUrl(): Promise<string>;
  backendFetch(
    operation: string,
    address: string,
    options?: RequestInit,
    clientOptions?: { logFailure?: boolean },
  ): Promise<{ res: { ok: boolean }; data: unknown }>;
}

const engineOffline: EngineMemoryReading = { rss: null, usage: null, ok: false };

export async function readEngineMemory(client: EngineMemoryClient): Promise<EngineMemoryReading> {
  try {
    const base = await client.backendBaseUrl();
    const { res, data } = await client.backendFetch(engineMemoryOperation, base + engineMemoryRoute, undefined, {
      logFailure: false,
    });
    if (!res.ok) return engineOffline;
    const answer = isObject(data) ? data : {};
    const rss = answer.python_rss_bytes;
    return {
      rss: typeof rss === 'number' && Number.isFinite(rss) ? rss : null,
      usage: parseBrokerRestUsage(answer.alpaca_http),
      ok: true,
    };
  } catch {
    return engineOffline;
  }
}

/** The interface's used script heap, when the web view tells it. */
export function readHeapUsedBytes(): number | null {
  const memory = (performance as Performance & { memory?: { usedJSHeapSize?: unknown } }).memory;
  const used = memory?.usedJSHeapSize;
  return typeof used === 'number' && Number.isFinite(used) ? used : null;
}

// ---- Polling ----

export interface MemoryPollSources {
  readShell(): Promise<number | null>;
  readEngine(): Promise<EngineMemoryReading>;
  readHeap(): number | null;
  now(): number;
}

/**
 * Polls until stopped: both reads at once, then the whole reading, then a pause that the engine alone
 * decides (short while it answers, long while it does not). Stopping cancels a pending pause and drops a
 * reading still under way.
 */
export function startMemoryPolling(sources: MemoryPollSources, onReading: (stats: AppMemoryStats) => void): () => void {
  let stopped = false;
  let timer: ReturnType<typeof setTimeout> | undefined;

  const poll = async () => {
    const [shell, engine] = await Promise.all([
      sources.readShell().catch(() => null),
      sources.readEngine().catch(() => engineOffline),
    ]);
    if (stopped) return;
    onReading({
      shellRssBytes: shell,
      heapUsedBytes: sources.readHeap(),
      pythonRssBytes: engine.rss,
      alpacaHttp: engine.usage,
      updatedAt: sources.now(),
    });
    timer = setTimeout(() => void poll(), engine.ok ? memoryPollMs : memoryPollOfflineMs);
  };
  void poll();

  return () => {
    stopped = true;
    if (timer !== undefined) clearTimeout(timer);
  };
}

export function initialMemoryStats(readHeap: () => number | null = readHeapUsedBytes): AppMemoryStats {
  return { shellRssBytes: null, heapUsedBytes: readHeap(), pythonRssBytes: null, alpacaHttp: null, updatedAt: null };
}
