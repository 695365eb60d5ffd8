import type { CSSProperties } from 'react';
import { joinClassNames } from '../classNames';

export type LoaderVariant = 'spinner' | 'line' | 'dotCircle' | 'dotBounce' | 'pulse';
export type LoaderSize = 'sm' | 'md' | 'lg';
export type LoaderColor = 'lime' | 'white' | 'info' | 'success' | 'warning' | 'error';

const colors: Record<LoaderColor, string> = {
  lime: 'var(--color-lime)',
  white: 'var(--color-text-primary)',
  info: 'var(--color-info)',
  success: 'var(--color-success)',
  warning: 'var(--color-warning)',
  error: 'var(--color-error)',
};

const dimensions: Record<
  LoaderSize,
  { spinner: number; ring: number; radius: number; dot: number; bounce: number; disc: number }
> = {
  sm: { spinner: 20, ring: 2, radius: 8, dot: 3, bounce: 6, disc: 12 },
  md: { spinner: 28, ring: 3, radius: 11, dot: 4, bounce: 8, disc: 16 },
  lg: { spinner: 40, ring: 4, radius: 16, dot: 6, bounce: 10, disc: 24 },
};

export const LoaderStyles = {
  status: 'inline-flex flex-col items-center justify-center gap-2',
  statusInline: '!flex-row',
  label: 'text-[13px] text-text-secondary',
  spinner:
    'inline-block shrink-0 animate-loader-spin rounded-full border-solid border-border-medium border-t-[color:var(--loader-color)]',
  dotCircle: 'relative inline-block shrink-0',
  circleDot: 'absolute animate-dot-pulse rounded-full bg-[color:var(--loader-color)]',
  bounce: 'inline-flex items-center gap-1.5',
  bounceDot: 'inline-block animate-dot-bounce rounded-full bg-[color:var(--loader-color)]',
  pulse: 'inline-block shrink-0 animate-disc-pulse rounded-full bg-[color:var(--loader-color)]',
  line: 'flex w-full flex-col gap-1.5',
  lineHead: 'flex items-center justify-between text-[12px] text-text-secondary',
  track: 'relative h-1 w-full overflow-hidden rounded-full bg-bg-hover',
  fill: 'absolute inset-y-0 left-0 rounded-full bg-[color:var(--loader-color)] transition-[width] duration-300',
  sliding: 'absolute inset-y-0 left-0 w-[40%] animate-line-slide rounded-full bg-[color:var(--loader-color)]',
} as const;

export interface LoaderProps {
  variant?: LoaderVariant;
  size?: LoaderSize;
  color?: LoaderColor;
  label?: string;
  /** Progress of the line in percent. */
  value?: number;
  inline?: boolean;
  className?: string;
}

/** Percent held between 0 and 100. */
export function clampPercent(value: number): number {
  return Math.min(100, Math.max(0, value));
}

function Indicator({ variant, size }: { variant: LoaderVariant; size: LoaderSize }) {
  const d = dimensions[size];
  if (variant === 'dotCircle') {
    const box = d.radius * 2 + d.dot;
    return (
      <span className={LoaderStyles.dotCircle} style={{ width: box, height: box }} aria-hidden="true">
        {Array.from({ length: 8 }, (_, i) => {
          const angle = (i / 8) * 2 * Math.PI;
          // Top-left corner of the dot, so that its centre sits on the circle.
          const x = Math.round((d.radius + d.radius * Math.sin(angle)) * 100) / 100;
          const y = Math.round((d.radius - d.radius * Math.cos(angle)) * 100) / 100;
          return (
            <span
              key={i}
              className={LoaderStyles.circleDot}
              style={{ width: d.dot, height: d.dot, left: x, top: y, animationDelay: `${(i / 8) * 1.2}s` }}
            />
          );
        })}
      </span>
    );
  }
  if (variant === 'dotBounce') {
    return (
      <span className={LoaderStyles.bounce} aria-hidden="true">
        {[0, 1, 2].map((i) => (
          <span
            key={i}
            className={LoaderStyles.bounceDot}
            style={{ width: d.bounce, height: d.bounce, animationDelay: `${i * 0.16}s` }}
          />
        ))}
      </span>
    );
  }
  if (variant === 'pulse') {
    return <span className={LoaderStyles.pulse} style={{ width: d.disc, height: d.disc }} aria-hidden="true" />;
  }
  return (
    <span
      className={LoaderStyles.spinner}
      style={{ width: d.spinner, height: d.spinner, borderWidth: d.ring }}
      aria-hidden="true"
    />
  );
}

/** Loading indicators: spinner, progress line, dot circle, bouncing dots and a pulsing disc. */
export function Loader({
  variant = 'spinner',
  size = 'md',
  color = 'lime',
  label,
  value,
  inline = false,
  className,
}: LoaderProps) {
  const known: LoaderSize = Object.hasOwn(dimensions, size) ? size : 'md';
  const colorStyle = { '--loader-color': Object.hasOwn(colors, color) ? colors[color] : colors.lime } as CSSProperties;

  if (variant === 'line') {
    const hasValue = typeof value === 'number' && Number.isFinite(value);
    const percent = hasValue ? clampPercent(value) : 0;
    return (
      <div className={joinClassNames(LoaderStyles.line, className)} style={colorStyle}>
        {(label || hasValue) && (
          <div className={LoaderStyles.lineHead}>
            <span>{label}</span>
            {hasValue && <span>{Math.round(percent)}%</span>}
          </div>
        )}
        <div className={LoaderStyles.track}>
          {hasValue ? (
            <div className={LoaderStyles.fill} style={{ width: `${percent}%` }} />
          ) : (
            <div className={LoaderStyles.sliding} />
          )}
        </div>
      </div>
    );
  }

  const drawn: LoaderVariant = ['dotCircle', 'dotBounce', 'pulse'].includes(variant) ? variant : 'spinner';
  return (
    <div
      role="status"
      aria-label={label || 'Loading'}
      className={joinClassNames(LoaderStyles.status, label && inline && LoaderStyles.statusInline, className)}
      style={colorStyle}
    >
      <Indicator variant={drawn} size={known} />
      {label && <span className={LoaderStyles.label}>{label}</span>}
    </div>
  );
}
