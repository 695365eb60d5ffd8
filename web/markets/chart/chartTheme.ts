// Colours and options of the candle charts, taken from the theme in force, and the zoom step.

import {
  ColorType,
  type CandlestickSeriesPartialOptions,
  type ChartOptions,
  type DeepPartial,
  type HistogramSeriesPartialOptions,
  type IChartApi,
  type ISeriesApi,
  type SeriesType,
} from 'lightweight-charts';
import { CHART_LAYOUT, CHART_UI } from './chartConstants';
import type { ChartThemeColors } from './chartData';

const cssFallbacks: ReadonlyArray<[keyof ChartThemeColors, string, string]> = [
  ['up', '--color-success', '#26a69a'],
  ['down', '--color-error', '#ef5350'],
  ['text', '--color-text-secondary', '#888'],
  ['grid', '--color-border-subtle', 'rgba(128,128,128,0.2)'],
];

/** The chart colours of the theme in force now (the root element's variables, fallbacks when unset). */
export function readChartThemeColors(): ChartThemeColors {
  const style = getComputedStyle(document.documentElement);
  const colors = {} as ChartThemeColors;
  for (const [key, variable, fallback] of cssFallbacks) colors[key] = style.getPropertyValue(variable).trim() || fallback;
  return colors;
}

const isLight = (theme: unknown) => theme === 'light';

export const chartTextColor = (theme?: unknown): string =>
  isLight(theme) ? 'rgba(18, 18, 18, 0.65)' : 'rgba(248, 248, 248, 0.70)';

/** Also the background of chart screenshots. */
export const chartTooltipBackground = (theme?: unknown): string => (isLight(theme) ? '#f5f5f7' : '#202020');

export const screenshotBoxStyle = (theme?: unknown): { strokeStyle: string; fillStyle: string } =>
  isLight(theme)
    ? { strokeStyle: 'rgba(18, 18, 18, 0.65)', fillStyle: 'rgba(18, 18, 18, 0.09)' }
    : { strokeStyle: 'rgba(248, 248, 248, 0.70)', fillStyle: 'rgba(248, 248, 248, 0.10)' };

/**
 * The language the chart library formats with when the web view's own is no language tag: the library takes
 * `navigator.language` as it is, and a process started with LANG=C reports "C", on which every formatting
 * call of the library throws and the chart never draws. Undefined when the web view's language is usable.
 */
export function fallbackChartLocale(language: unknown = typeof navigator === 'undefined' ? undefined : navigator.language) {
  try {
    if (typeof language === 'string' && language !== '') {
      new Intl.DateTimeFormat(language);
      return undefined;
    }
  } catch {
    // not a language tag
  }
  return 'en-US';
}

/**
 * The options a chart is created with; everything else keeps the library's defaults (the language too, unless
 * the web view's is unusable).
 */
export function chartOptions(colors: ChartThemeColors, theme: unknown = 'dark'): DeepPartial<ChartOptions> {
  const locale = fallbackChartLocale();
  return {
    ...(locale === undefined ? {} : { localization: { locale } }),
    autoSize: true,
    layout: { background: { type: ColorType.Solid, color: 'transparent' }, textColor: chartTextColor(theme) },
    grid: { vertLines: { color: colors.grid }, horzLines: { color: colors.grid } },
    rightPriceScale: { borderVisible: false, scaleMargins: { ...CHART_LAYOUT.rightPriceScaleMargins } },
    timeScale: {
      borderVisible: false,
      timeVisible: true,
      secondsVisible: false,
      barSpacing: CHART_LAYOUT.barSpacing,
      rightOffset: CHART_LAYOUT.rightOffset,
    },
  };
}

export function candleSeriesColors(colors: ChartThemeColors): CandlestickSeriesPartialOptions {
  return {
    upColor: colors.up,
    borderUpColor: colors.up,
    wickUpColor: colors.up,
    downColor: colors.down,
    borderDownColor: colors.down,
    wickDownColor: colors.down,
  };
}

/** Volume on a price scale of its own that shows no axis, laid over the pane; each point brings its colour. */
export function volumeSeriesOptions(colors: ChartThemeColors): HistogramSeriesPartialOptions {
  return { priceFormat: { type: 'volume' }, priceScaleId: '', color: colors.up };
}

export function applyVolumeScaleMargins(series: Pick<ISeriesApi<SeriesType>, 'priceScale'>): void {
  series.priceScale().applyOptions({ scaleMargins: { ...CHART_LAYOUT.volumePriceScaleMargins } });
}

/** One zoom step: bar spacing up or down by 2 px, within 4 to 24 px. */
export function zoomChart(chart: Pick<IChartApi, 'timeScale'>, direction: 'in' | 'out' | string): void {
  const timeScale = chart.timeScale();
  const spacing = (timeScale.options() as { barSpacing?: number }).barSpacing;
  const current = typeof spacing === 'number' && Number.isFinite(spacing) ? spacing : CHART_UI.defaultBarSpacing;
  const next =
    direction === 'in'
      ? Math.min(current + CHART_UI.zoomStep, CHART_UI.maxBarSpacing)
      : Math.max(current - CHART_UI.zoomStep, CHART_UI.minBarSpacing);
  timeScale.applyOptions({ barSpacing: next });
}
