import { useState } from 'react';
import { useAppMemoryStats } from './AppMemoryStatsProvider';
import { chartCacheChipTone, chipMemoryTone, formatBytes, formatWholeMegabytes, type ChipTone } from './memoryStats';
import { MemoryMonitorModal } from './MemoryMonitorModal';
import { chipToneStyle } from './tones';
import { useCacheFootprint } from './useCacheFootprint';

function MemoryChipSegment({ label, value, tone }: { label: string; value: string; tone: ChipTone }) {
  const style = chipToneStyle(tone);
  return (
    <span data-tone={tone} className="flex flex-1 items-center gap-2 rounded-[6px] border px-3 py-2" style={style.segment}>
      <span aria-hidden="true" className="h-[10px] w-[10px] shrink-0 rounded-full" style={{ background: style.dot }} />
      <span className="flex min-w-0 flex-col items-start leading-none">
        <span className="text-[8px] font-semibold uppercase tracking-[0.12em] text-[var(--color-text-tertiary)]">
          {label}
        </span>
        <span className="whitespace-nowrap text-[11px] font-semibold" style={{ color: style.value }}>
          {value}
        </span>
      </span>
    </span>
  );
}

/** The header's read-out of the memory figures; a click opens the memory monitor. */
export function MemoryChip() {
  const stats = useAppMemoryStats();
  const footprint = useCacheFootprint();
  const [open, setOpen] = useState(false);
  const segments: { label: string; value: string; tone: ChipTone }[] = [
    { label: 'RSS', value: formatWholeMegabytes(stats.shellRssBytes), tone: chipMemoryTone('process', stats.shellRssBytes) },
    { label: 'Heap', value: formatWholeMegabytes(stats.heapUsedBytes), tone: chipMemoryTone('heap', stats.heapUsedBytes) },
    {
      label: 'Core',
      value: formatWholeMegabytes(stats.pythonRssBytes),
      tone: chipMemoryTone('process', stats.pythonRssBytes),
    },
    { label: 'CHARTS', value: formatBytes(footprint.totalBytes), tone: chartCacheChipTone(footprint.totalBytes) },
  ];
  return (
    <>
      <button
        type="button"
        aria-label="Open memory monitor"
        data-no-drag=""
        className="flex h-full min-w-[220px] max-w-[520px] items-center rounded-none border-0 bg-transparent p-0"
        onClick={() => setOpen(true)}
      >
        {segments.map((segment) => (
          <MemoryChipSegment key={segment.label} {...segment} />
        ))}
      </button>
      <MemoryMonitorModal open={open} onClose={() => setOpen(false)} />
    </>
  );
}
