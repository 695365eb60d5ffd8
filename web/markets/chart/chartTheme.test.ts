// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  chartOptions,
  fallbackChartLocale,
  chartTextColor,
  chartTooltipBackground,
  readChartThemeColors,
  screenshotBoxStyle,
  zoomChart,
} from './chartTheme';

function fakeChart(barSpacing: number | undefined) {
  const options = { barSpacing };
  const timeScale = {
    options: () => options,
    applyOptions: (next: { barSpacing: number }) => {
      options.barSpacing = next.barSpacing;
    },
  };
  return { chart: { timeScale: () => timeScale } as never, spacing: () => options.barSpacing };
}

describe('zoomChart', () => {
  it.each<[number | undefined, string, number]>([
    [10, 'in', 12],
    [10, 'out', 8],
    [24, 'in', 24],
    [4, 'out', 4],
    [30, 'in', 24],
    [30, 'out', 28],
    [2, 'in', 4],
    [2, 'out', 4],
    [undefined, 'in', 12],
  ])('from %j %s gives %j', (from, direction, to) => {
    const { chart, spacing } = fakeChart(from);
    zoomChart(chart, direction);
    expect(spacing()).toBe(to);
  });
});

describe('theme colours', () => {
  afterEach(() => document.documentElement.removeAttribute('style'));

  it.each([
    ['light', 'rgba(18, 18, 18, 0.65)', '#f5f5f7', 'rgba(18, 18, 18, 0.09)'],
    ['dark', 'rgba(248, 248, 248, 0.70)', '#202020', 'rgba(248, 248, 248, 0.10)'],
    ['Light', 'rgba(248, 248, 248, 0.70)', '#202020', 'rgba(248, 248, 248, 0.10)'],
    [undefined, 'rgba(248, 248, 248, 0.70)', '#202020', 'rgba(248, 248, 248, 0.10)'],
  ])('%j', (theme, text, background, fill) => {
    expect(chartTextColor(theme)).toBe(text);
    expect(chartTooltipBackground(theme)).toBe(background);
    expect(screenshotBoxStyle(theme)).toEqual({ strokeStyle: text, fillStyle: fill });
  });

  it('reads the root variables, trimmed, with fallbacks for empty ones', () => {
    document.documentElement.style.setProperty('--color-success', '  #00ff00 ');
    expect(readChartThemeColors()).toEqual({
      up: '#00ff00',
      down: '#ef5350',
      text: '#888',
      grid: 'rgba(128,128,128,0.2)',
    });
  });

  it('creates charts that size themselves, with the layout constants and the theme text colour', () => {
    const options = chartOptions({ up: 'u', down: 'd', text: 't', grid: 'g' }, 'light');
    expect(options).toMatchObject({
      autoSize: true,
      layout: { background: { color: 'transparent' }, textColor: 'rgba(18, 18, 18, 0.65)' },
      grid: { vertLines: { color: 'g' }, horzLines: { color: 'g' } },
      rightPriceScale: { borderVisible: false, scaleMargins: { top: 0.1, bottom: 0.4 } },
      timeScale: { borderVisible: false, timeVisible: true, secondsVisible: false, barSpacing: 10, rightOffset: 12 },
    });
    expect(chartOptions({ up: 'u', down: 'd', text: 't', grid: 'g' }).layout?.textColor).toBe('rgba(248, 248, 248, 0.70)');
  });
});

describe('fallbackChartLocale', () => {
  it.each([
    ['en-US', undefined],
    ['de', undefined],
    ['C', 'en-US'],
    ['C.UTF-8', 'en-US'],
    ['', 'en-US'],
  ])('%j gives %j', (language, locale) => {
    expect(fallbackChartLocale(language)).toBe(locale);
  });

  it('leaves the language to the library unless it is unusable', () => {
    const spy = vi.spyOn(navigator, 'language', 'get');
    spy.mockReturnValue('C');
    expect(chartOptions({ up: 'u', down: 'd', text: 't', grid: 'g' }).localization).toEqual({ locale: 'en-US' });
    spy.mockReturnValue('fr-FR');
    expect(chartOptions({ up: 'u', down: 'd', text: 't', grid: 'g' })).not.toHaveProperty('localization');
    spy.mockRestore();
  });
});
