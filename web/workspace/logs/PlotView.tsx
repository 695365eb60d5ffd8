import type { LogPlot } from './logRows';
import { PlotlyFigure } from './PlotlyFigure';

/** The base64 alphabet only: the address stays a PNG data address whatever the text held. */
const base64Text = (png: unknown) => (typeof png === 'string' ? png.replace(/[^A-Za-z0-9+/=]/g, '') : '');

const frame = 'overflow-hidden rounded-sm border border-border-subtle';

/** A plot written by a strategy: a matplotlib image, or a plotly figure; anything else draws nothing. */
export function PlotView({ plot }: { plot: LogPlot | unknown }) {
  if (typeof plot !== 'object' || plot === null) return null;
  const shown = plot as Partial<Record<string, unknown>>;
  if (shown.kind === 'matplotlib')
    return (
      <div className={frame}>
        {/* Only ever a data address built from the base64 text: the image cannot reach anywhere. */}
        <img src={`data:image/png;base64,${base64Text(shown.png)}`} alt="" className="block h-auto max-w-full" />
      </div>
    );
  if (shown.kind === 'plotly')
    return (
      <div className={`${frame} p-2`}>
        <PlotlyFigure figure={(shown.figure ?? {}) as { data?: unknown; layout?: unknown }} />
      </div>
    );
  return null;
}
