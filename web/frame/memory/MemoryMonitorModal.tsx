import { chartCacheBarFullMb } from '../appConstants';
import { Modal } from '../ui';
import { useAppMemoryStats } from './AppMemoryStatsProvider';
import { BrokerRestUsagePanel } from './BrokerRestUsagePanel';
import {
  brokerCategoryRows,
  brokerRestChipText,
  brokerRestTone,
  chartCacheTone,
  formatBytes,
  formatMegabytes,
  memoryTone,
  type MemoryTone,
} from './memoryStats';
import { ScrollTable } from './ScrollTable';
import { memoryToneStyle } from './tones';
import { useCacheFootprint } from './useCacheFootprint';

const MB = 1024 * 1024;
const grouping = new Intl.NumberFormat();

function known(value: number | null): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

function TonePill({ tone }: { tone: MemoryTone }) {
  const style = memoryToneStyle(tone);
  return (
    <span
      className="rounded-full px-2 py-0.5 text-[11px]"
      style={{ background: style.pillBackground, color: style.pillText }}
    >
      {style.label}
    </span>
  );
}

function MemoryStatCard({ label, value, tone }: { label: string; value: string; tone: MemoryTone }) {
  return (
    <div className="flex flex-col gap-2 rounded-lg border border-[var(--color-border-standard)] bg-[var(--color-bg-elevated)] p-3">
      <span className="flex items-center gap-2 text-xs text-[var(--color-text-secondary)]">
        <span aria-hidden="true" className="h-[10px] w-[10px]" style={{ background: memoryToneStyle(tone).chip }} />
        {label}
      </span>
      <span className="text-[2rem] font-semibold leading-none text-[var(--color-text-primary)]">{value}</span>
      <span>
        <TonePill tone={tone} />
      </span>
    </div>
  );
}

function MemoryPressureBar({ label, value, ratio, color }: { label: string; value: string; ratio: number; color: string }) {
  const width = `${Math.min(100, Math.max(0, (Number.isFinite(ratio) ? ratio : 0) * 100))}%`;
  return (
    <div className="flex flex-col gap-1">
      <div className="flex justify-between text-xs">
        <span className="text-[var(--color-text-secondary)]">{label}</span>
        <span className="text-[var(--color-text-primary)]">{value}</span>
      </div>
      <div className="h-2 rounded bg-[var(--color-bg-primary)]">
        <div className="h-2 rounded" style={{ width, background: color }} />
      </div>
    </div>
  );
}

function Tile({ label, value, note }: { label: string; value: string; note?: string }) {
  return (
    <div className="flex flex-col">
      <span className="text-xs text-[var(--color-text-tertiary)]">{label}</span>
      <span className="text-base font-semibold text-[var(--color-text-primary)]">{value}</span>
      {note !== undefined ? <span className="text-xs text-[var(--color-text-tertiary)]">{note}</span> : null}
    </div>
  );
}

function lastUpdate(updatedAt: number | null): string {
  if (updatedAt === null) return '--';
  return new Date(updatedAt).toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit', second: '2-digit' });
}

/** The detailed memory monitor: cards, pressure bars, a session summary, broker REST usage and the cache. */
export function MemoryMonitorModal({ open, onClose }: { open: boolean; onClose(): void }) {
  const stats = useAppMemoryStats();
  const footprint = useCacheFootprint(open);
  if (!open) return null;

  const { shellRssBytes: shell, heapUsedBytes: heap, pythonRssBytes: engine, alpacaHttp } = stats;
  const sum = [shell, heap, engine].filter(known).reduce((total, value) => total + value, 0);
  const total = sum === 0 ? null : sum;
  const scale = Math.max(1, ...[shell, heap, engine].filter(known).map((value) => value / MB));
  const cacheBytes = footprint.totalBytes;
  const brokerTone = brokerRestTone(alpacaHttp);
  const heapTone = memoryTone('heap', heap);
  const ratio = (value: number | null) => (known(value) ? value / MB / scale : 0);

  return (
    <Modal
      open={open}
      onClose={onClose}
      size="4xl"
      title="Memory Monitor"
      description="Live memory and Alpaca REST usage (rolling 60s) from the strategy runtime."
      bodyClassName="!p-0"
    >
      <div className="flex flex-col gap-2 p-4">
        <div className="grid grid-cols-2 gap-2 sm:grid-cols-3 md:grid-cols-5">
          <MemoryStatCard label="RSS" value={formatMegabytes(shell)} tone={memoryTone('process', shell)} />
          <MemoryStatCard label="Heap used" value={formatMegabytes(heap)} tone={heapTone} />
          <MemoryStatCard label="Core" value={formatMegabytes(engine)} tone={memoryTone('process', engine)} />
          <MemoryStatCard label="Charts Cache" value={formatBytes(cacheBytes)} tone={chartCacheTone(cacheBytes)} />
          <MemoryStatCard label="Alpaca REST" value={brokerRestChipText(alpacaHttp)} tone={brokerTone} />
        </div>
        <div className="grid gap-2" style={{ gridTemplateColumns: '1.05fr 1fr' }}>
          <section className="flex flex-col gap-2 rounded-lg border border-[var(--color-border-standard)] p-3">
            <div className="flex items-center justify-between">
              <h3 className="text-sm font-semibold text-[var(--color-text-primary)]">Current pressure</h3>
              <TonePill tone={heapTone} />
            </div>
            <MemoryPressureBar label="RSS" value={formatMegabytes(shell)} ratio={ratio(shell)} color="#4da3ff" />
            <MemoryPressureBar label="Heap used" value={formatMegabytes(heap)} ratio={ratio(heap)} color="#c084fc" />
            <MemoryPressureBar label="Core" value={formatMegabytes(engine)} ratio={ratio(engine)} color="#34d399" />
            <MemoryPressureBar
              label="Charts Cache"
              value={formatBytes(cacheBytes)}
              ratio={Math.min(1, cacheBytes / MB / chartCacheBarFullMb)}
              color="#f472b6"
            />
            <MemoryPressureBar
              label="Alpaca REST (60s)"
              value={brokerRestChipText(alpacaHttp)}
              ratio={alpacaHttp ? Math.min(1, alpacaHttp.utilizationPct / 100) : 0}
              color={
                brokerTone === 'danger'
                  ? 'var(--color-error)'
                  : brokerTone === 'warn'
                    ? 'var(--color-warning, #f59e0b)'
                    : '#38bdf8'
              }
            />
          </section>
          <section className="rounded-lg border border-[var(--color-border-standard)] p-3">
            <h3 className="mb-2 text-sm font-semibold text-[var(--color-text-primary)]">Session summary</h3>
            <div className="grid grid-cols-2 gap-3">
              <Tile label="Total current" value={formatMegabytes(total)} />
              <Tile label="Last update" value={lastUpdate(stats.updatedAt)} />
              <Tile label="App shell" value={formatMegabytes(shell)} />
              <Tile label="Interface" value={formatMegabytes(heap)} />
              <Tile label="Strategy runtime" value={formatMegabytes(engine)} />
              <Tile
                label="Chart cache"
                value={formatBytes(cacheBytes)}
                note={`${grouping.format(footprint.totalBars)} bars · ${footprint.keyCount} series`}
              />
              <Tile
                label="Alpaca REST"
                value={brokerRestChipText(alpacaHttp)}
                note={alpacaHttp ? `~${alpacaHttp.remainingEstimate} left` : 'local engine offline'}
              />
            </div>
          </section>
        </div>
        <BrokerRestUsagePanel alpacaHttp={alpacaHttp} alpacaCategoryRows={brokerCategoryRows(alpacaHttp?.byCategory)} />
        <section className="rounded-lg border border-[var(--color-border-standard)] p-3">
          <h3 className="text-sm font-semibold text-[var(--color-text-primary)]">Trade chart OHLC cache</h3>
          <p className="mt-1 text-xs text-[var(--color-text-secondary)]">
            In-memory candle data for open Trade charts, keyed by symbol and timeframe. Backtest result charts are counted
            separately.
          </p>
          <p className="mt-1 text-xs text-[var(--color-text-primary)]">
            Total {formatBytes(footprint.totalBytes)} · {grouping.format(footprint.totalBars)} bars · {footprint.keyCount}{' '}
            cached series
          </p>
          <ScrollTable
            columns={['Key', 'Bars', 'JSON size']}
            rows={footprint.entries.map((entry) => ({
              key: entry.key,
              cells: [entry.key, grouping.format(entry.barCount), formatBytes(entry.bytes)],
            }))}
            maxHeight="12rem"
            empty="No OHLC rows cached yet (open a ticker chart on Trade)."
          />
        </section>
      </div>
    </Modal>
  );
}
