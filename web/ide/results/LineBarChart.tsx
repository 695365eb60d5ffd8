// A small SVG chart of labelled values (bars, an area or a line), with an optional secondary series and a
// tooltip that follows the pointer.
import { useState, type ComponentPropsWithRef, type PointerEvent } from 'react';

export interface LineBarPoint {
  label: string;
  value: number;
  secondaryValue?: number;
}

export interface LineBarChartProps extends Omit<ComponentPropsWithRef<'div'>, 'children'> {
  data: readonly LineBarPoint[];
  type?: 'bar' | 'area' | 'line';
  height?: number;
  showGrid?: boolean;
  showLabels?: boolean;
  showSecondary?: boolean;
  showTooltip?: boolean;
  color?: string;
  secondaryColor?: string;
}

const VIEW_WIDTH = 600;
// The left margin holds the value axis's labels, six characters at most ("100.6K"), right-aligned 8 units
// before the plot.
const MARGIN = { top: 8, right: 16, left: 44 };
const PLOT_WIDTH = VIEW_WIDTH - MARGIN.left - MARGIN.right;
const GRID_FRACTIONS = [0, 0.25, 0.5, 0.75, 1];

const wholeNumber = (value: number) => value.toLocaleString('en-US', { maximumFractionDigits: 0 });
const compactNumber = new Intl.NumberFormat('en-US', { notation: 'compact', maximumFractionDigits: 1 });

/** A value axis label short enough for the left margin: whole numbers below 1000, then "75.5K", "1.2M". */
export function axisLabel(value: number): string {
  return Math.abs(value) < 1000 ? wholeNumber(value) : compactNumber.format(value);
}

/** Where each point lies in view-box units; the scale runs from 0 to the largest value (at least 1). */
export function lineBarGeometry(
  data: readonly LineBarPoint[],
  type: 'bar' | 'area' | 'line',
  height: number,
  showLabels: boolean,
) {
  const bottomMargin = showLabels ? 16 : 8;
  const plotHeight = height - MARGIN.top - bottomMargin;
  const n = data.length;
  const max = Math.max(1, ...data.map((p) => Math.max(p.value, p.secondaryValue ?? 0)));
  const y = (value: number) => MARGIN.top + plotHeight * (1 - value / max);
  const step = type === 'bar' ? PLOT_WIDTH / Math.max(n, 1) : PLOT_WIDTH / Math.max(n - 1, 1);
  const points = data.map((p, i) => ({
    x: type === 'bar' ? MARGIN.left + step * (i + 0.5) : MARGIN.left + step * i,
    y: y(p.value),
    secondaryY: p.secondaryValue !== undefined && p.secondaryValue !== 0 ? y(p.secondaryValue) : null,
  }));
  return { max, plotHeight, plotBottom: MARGIN.top + plotHeight, step, points };
}

const pathThrough = (points: readonly { x: number; y: number }[]) =>
  points.map((p, i) => `${i === 0 ? 'M' : 'L'}${p.x},${p.y}`).join(' ');

export function LineBarChart({
  data,
  type = 'bar',
  height = 240,
  showGrid = true,
  showLabels = true,
  showSecondary = false,
  showTooltip = true,
  color = 'var(--color-lime)',
  secondaryColor = 'var(--color-text-tertiary)',
  className,
  ...rest
}: LineBarChartProps) {
  const [tip, setTip] = useState<{ index: number; x: number; y: number } | null>(null);
  const { max, plotHeight, plotBottom, step, points } = lineBarGeometry(data, type, height, showLabels);
  const n = data.length;
  const barWidth = Math.min((PLOT_WIDTH / Math.max(n, 1)) * 0.6, 32);

  const onMove = (event: PointerEvent<SVGRectElement>) => {
    const svg = event.currentTarget.ownerSVGElement;
    const box = svg?.getBoundingClientRect();
    if (!box || box.width === 0 || box.height === 0) return;
    // The view box is scaled uniformly and centred inside the element.
    const scale = Math.min(box.width / VIEW_WIDTH, box.height / height);
    const x = (event.clientX - box.left - (box.width - VIEW_WIDTH * scale) / 2) / scale;
    const y = (event.clientY - box.top - (box.height - height * scale) / 2) / scale;
    if (x < MARGIN.left || x > MARGIN.left + PLOT_WIDTH || y < MARGIN.top || y > plotBottom) {
      setTip(null);
      return;
    }
    const raw = type === 'bar' ? Math.floor((x - MARGIN.left) / step) : Math.round((x - MARGIN.left) / step);
    const index = Math.min(Math.max(raw, 0), n - 1);
    const left = Math.min(Math.max(event.clientX + 12, 8), window.innerWidth - 16);
    const top = Math.min(Math.max(event.clientY + 12, 8), window.innerHeight - 16);
    setTip({ index, x: left, y: top });
  };

  const shown = tip !== null ? data[tip.index] : undefined;
  return (
    <div {...rest} className={className} style={{ position: 'relative', ...rest.style }}>
      <svg viewBox={`0 0 ${VIEW_WIDTH} ${height}`} preserveAspectRatio="xMidYMid meet" width="100%">
        {showGrid
          ? GRID_FRACTIONS.map((fraction) => {
              const lineY = MARGIN.top + plotHeight * (1 - fraction);
              return (
                <g key={fraction}>
                  <line
                    x1={MARGIN.left}
                    x2={VIEW_WIDTH - MARGIN.right}
                    y1={lineY}
                    y2={lineY}
                    stroke="var(--color-border-subtle)"
                    strokeWidth={1}
                  />
                  <text x={MARGIN.left - 8} y={lineY + 3} textAnchor="end" fontSize={9} fill="var(--color-text-tertiary)">
                    {axisLabel(max * fraction)}
                  </text>
                </g>
              );
            })
          : null}
        {type === 'bar'
          ? points.map((p, i) => (
              <g key={i}>
                <rect
                  data-point={i}
                  x={p.x - barWidth / 2}
                  y={p.y}
                  width={barWidth}
                  height={Math.max(plotBottom - p.y, 0)}
                  rx={4}
                  fill={color}
                  opacity={0.85}
                />
                {showSecondary && p.secondaryY !== null ? (
                  <rect
                    x={p.x + barWidth / 2 + 2}
                    y={p.secondaryY}
                    width={barWidth}
                    height={Math.max(plotBottom - p.secondaryY, 0)}
                    rx={4}
                    fill={secondaryColor}
                    opacity={0.4}
                  />
                ) : null}
              </g>
            ))
          : null}
        {type === 'area' && points.length > 0 ? (
          <>
            <path
              d={`${pathThrough(points)} L${points[points.length - 1]!.x},${plotBottom} L${points[0]!.x},${plotBottom} Z`}
              fill={color}
              opacity={0.1}
            />
            <path d={pathThrough(points)} fill="none" stroke={color} strokeWidth={2} />
          </>
        ) : null}
        {type === 'line' && points.length > 0 ? (
          <>
            <path
              d={pathThrough(points)}
              fill="none"
              stroke={color}
              strokeWidth={1.5}
              strokeLinecap="round"
              strokeLinejoin="round"
            />
            {showSecondary ? (
              <path
                d={pathThrough(points.flatMap((p) => (p.secondaryY === null ? [] : [{ x: p.x, y: p.secondaryY }])))}
                fill="none"
                stroke={secondaryColor}
                strokeWidth={1}
                strokeDasharray="6 4"
                strokeLinecap="round"
              />
            ) : null}
          </>
        ) : null}
        {showLabels
          ? points.map((p, i) => (
              <text
                key={`label-${i}`}
                x={p.x}
                y={height - 6}
                textAnchor="middle"
                fontSize={9}
                fill="var(--color-text-tertiary)"
              >
                {data[i]!.label}
              </text>
            ))
          : null}
        {showTooltip && n > 0 ? (
          <rect
            x={MARGIN.left}
            y={MARGIN.top}
            width={PLOT_WIDTH}
            height={Math.max(plotHeight, 0)}
            fill="transparent"
            onPointerMove={onMove}
            onPointerLeave={() => setTip(null)}
          />
        ) : null}
      </svg>
      {tip !== null && shown !== undefined ? (
        <div
          role="tooltip"
          style={{ position: 'fixed', left: tip.x, top: tip.y, pointerEvents: 'none', zIndex: 50 }}
          className="rounded border border-border-standard bg-bg-elevated px-2 py-1 text-xs text-text-primary shadow"
        >
          <div>{shown.label}</div>
          <div className="flex items-center gap-1">
            <span style={{ background: color, width: 8, height: 8, display: 'inline-block' }} />
            {wholeNumber(shown.value)}
          </div>
          {showSecondary && shown.secondaryValue !== undefined ? (
            <div className="flex items-center gap-1">
              <span style={{ background: secondaryColor, width: 8, height: 8, display: 'inline-block' }} />
              {wholeNumber(shown.secondaryValue)}
            </div>
          ) : null}
        </div>
      ) : null}
    </div>
  );
}
LineBarChart.displayName = 'LineBarChart';
