import type { CSSProperties } from 'react';
import type { ChipTone, MemoryTone } from './memoryStats';

const warning = 'var(--color-warning, #f59e0b)';
const errorAt = (pct: number) => `color-mix(in srgb, var(--color-error) ${pct}%, transparent)`;
const amberAt = (pct: number) => `color-mix(in srgb, #f59e0b ${pct}%, transparent)`;
const limeAt = (pct: number) => `color-mix(in srgb, var(--color-lime) ${pct}%, transparent)`;

export interface ChipToneStyle {
  value: string;
  dot: string;
  segment: CSSProperties;
}

/** Colours of a chip segment by tone. */
export function chipToneStyle(tone: ChipTone): ChipToneStyle {
  switch (tone) {
    case 'danger':
      return {
        value: 'var(--color-error)',
        dot: 'var(--color-error)',
        segment: { background: errorAt(14), borderColor: errorAt(30) },
      };
    case 'warn':
      return { value: warning, dot: warning, segment: { background: amberAt(12), borderColor: amberAt(28) } };
    case 'muted':
      return {
        value: 'var(--color-text-tertiary)',
        dot: 'var(--color-text-tertiary)',
        segment: { background: 'transparent', borderColor: 'transparent' },
      };
    default:
      return {
        value: 'var(--color-text-primary)',
        dot: 'var(--color-lime)',
        segment: { background: 'transparent', borderColor: 'transparent' },
      };
  }
}

export interface MemoryToneStyle {
  chip: string;
  pillBackground: string;
  pillText: string;
  label: string;
}

/** Colours and label of a tone in the monitor. */
export function memoryToneStyle(tone: MemoryTone): MemoryToneStyle {
  switch (tone) {
    case 'danger':
      return { chip: 'var(--color-error)', pillBackground: errorAt(12), pillText: 'var(--color-error)', label: 'high' };
    case 'warn':
      return { chip: warning, pillBackground: amberAt(12), pillText: warning, label: 'elevated' };
    default:
      return { chip: 'var(--color-lime)', pillBackground: limeAt(12), pillText: 'var(--color-lime)', label: 'stable' };
  }
}
