import { useEffect, useMemo, useState, type ComponentType } from 'react';
import type { PlotParams } from 'react-plotly.js/factory';
import { isObject } from '../../frame';

type PlotComponent = ComponentType<PlotParams>;

let plotLoad: Promise<PlotComponent> | null = null;

function loadPlot(): Promise<PlotComponent> {
  plotLoad ??= import('./plotlyChunk').then(
    (chunk) => chunk.Plot,
    (error: unknown) => {
      plotLoad = null; // a failed load may be tried again by the next figure
      throw error;
    },
  );
  return plotLoad;
}

const plotConfig = { responsive: true, displayModeBar: true, displaylogo: false };
const plotStyle = { width: '100%', minHeight: 280 };

/** The figure's layout as drawn: its own, resized with its box, always on white whatever colours it set. */
export function plotlyLayout(layout: unknown): Record<string, unknown> {
  const own = isObject(layout) ? layout : {};
  return { ...own, autosize: true, paper_bgcolor: '#ffffff', plot_bgcolor: '#ffffff' };
}

/** A plotly figure; the library and its React wrapper come from a separate script the first time one is shown. */
export function PlotlyFigure({ figure }: { figure: { data?: unknown; layout?: unknown } }) {
  const [Plot, setPlot] = useState<PlotComponent | null>(null);
  useEffect(() => {
    let live = true;
    loadPlot().then(
      (component) => {
        if (live) setPlot(() => component);
      },
      () => undefined, // stays on its loading text; the next figure tries again
    );
    return () => {
      live = false;
    };
  }, []);
  const data = useMemo(() => (Array.isArray(figure?.data) ? figure.data : []), [figure]);
  const layout = useMemo(() => plotlyLayout(figure?.layout), [figure]);

  if (!Plot)
    return (
      <div className="flex min-h-[280px] items-center justify-center text-[11px] text-text-tertiary">Loading chart…</div>
    );
  return <Plot data={data} layout={layout} config={plotConfig} style={plotStyle} useResizeHandler />;
}
