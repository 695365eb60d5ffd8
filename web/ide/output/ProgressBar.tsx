import { joinClassNames } from '../../frame';
import { progressPercent, progressText } from './backtestProgress';

export interface ProgressBarProps {
  min?: number;
  max?: number;
  value: number;
  label?: string;
  textPosition?: 'right' | 'bottom' | 'top-floating' | 'bottom-floating';
  size?: 'sm' | 'md' | 'lg';
  color?: 'lime' | 'blue' | 'red' | 'orange';
  className?: string;
}

const trackPx = { sm: 6, md: 10, lg: 14 } as const;
const fillColor = { lime: 'var(--color-lime)', blue: '#3b82f6', red: '#ef4444', orange: '#f59e0b' } as const;

/** A progress track with its fill and a text of the label and the percentage. */
export function ProgressBar({
  min = 0,
  max = 100,
  value,
  label,
  textPosition = 'right',
  size = 'md',
  color = 'lime',
  className,
}: ProgressBarProps) {
  const percent = progressPercent(value, min, max);
  const text = progressText(percent, label);
  const floating = textPosition === 'top-floating' || textPosition === 'bottom-floating';
  const track = (
    <div
      role="progressbar"
      aria-valuenow={value}
      aria-valuemin={min}
      aria-valuemax={max}
      aria-label={label}
      className="relative w-full min-w-0 flex-1 overflow-hidden rounded-full bg-bg-hover"
      style={{ height: trackPx[size] ?? trackPx.md }}
    >
      <div
        className="h-full rounded-full transition-[width] duration-[400ms] ease-out"
        style={{ width: `${percent}%`, background: fillColor[color] ?? fillColor.lime }}
      />
    </div>
  );
  const textClass = 'whitespace-nowrap text-[11px] tabular-nums text-text-secondary';

  if (floating)
    return (
      <div className={joinClassNames('relative w-full', textPosition === 'top-floating' ? 'pt-6' : 'pb-6', className)}>
        {track}
        <span
          className={joinClassNames(
            textClass,
            'absolute -translate-x-1/2 rounded-sm border border-border-subtle bg-bg-elevated px-1.5 py-0.5',
            textPosition === 'top-floating' ? 'top-0' : 'bottom-0',
          )}
          style={{ left: `${percent}%` }}
        >
          {text}
        </span>
      </div>
    );
  if (textPosition === 'bottom')
    return (
      <div className={joinClassNames('flex w-full flex-col gap-1', className)}>
        {track}
        <span className={joinClassNames(textClass, 'self-end')}>{text}</span>
      </div>
    );
  return (
    <div className={joinClassNames('flex w-full items-center gap-2', className)}>
      {track}
      <span className={textClass}>{text}</span>
    </div>
  );
}
