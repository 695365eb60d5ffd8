import { useEffect, useMemo, useState, type ComponentType } from 'react';
import type { PlotParams } from 'react-plotly.js/factory';
import { isObject, useTheme, type Theme } from '../../frame';
import { plotSurfaceColours } from '../surfaceColours';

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

const axisKey = /^[xy]axis\d*$/;

/**
 * The figure's layout as drawn: its own, resized with its box, on the surface of its box in the interface's
 * theme whatever colours it set (a figure made for a white page would otherwise stand out as one, and one made
 * for a dark page may draw dark text on it), with the theme's text and line colours.
 */
export function plotlyLayout(layout: unknown, theme: Theme = 'dark'): Record<string, unknown> {
  const own = isObject(layout) ? layout : {};
  const colours = plotSurfaceColours(theme);
  const axisColours = { gridcolor: colours.grid, zerolinecolor: colours.line, linecolor: colours.line };
  const drawn: Record<string, unknown> = {
    ...own,
    autosize: true,
    paper_bgcolor: colours.background,
    plot_bgcolor: colours.background,
    font: { ...(isObject(own.font) ? own.font : {}), color: colours.text },
  };
  for (const key of new Set(['xaxis', 'yaxis', ...Object.keys(own).filter((name) => axisKey.test(name))])) {
    const axis = own[key];
    drawn[key] = { ...(isObject(axis) ? axis : {}), ...axisColours };
  }
  return drawn;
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
  const { theme } = useTheme();
  const layout = useMemo(() => plotlyLayout(figure?.layout, theme), [figure, theme]);

  if (!Plot)
    return (
      <div className="flex min-h-[280px] items-center justify-center text-[11px] text-text-tertiary">Loading chart…</div>
    );
  return <Plot data={data} layout={layout} config={plotConfig} style={plotStyle} useResizeHandler />;
}
