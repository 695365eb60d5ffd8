import { describe, expect, it } from 'vitest';
import { plotlyLayout } from './PlotlyFigure';

const clear = 'rgba(0, 0, 0, 0)';
const darkText = 'rgba(248, 248, 248, .7)';
const lightText = 'rgba(18, 18, 18, .65)';
const darkAxis = {
  gridcolor: 'rgba(255, 255, 255, .08)',
  zerolinecolor: 'rgba(255, 255, 255, .15)',
  linecolor: 'rgba(255, 255, 255, .15)',
};

describe('plotlyLayout', () => {
  it.each([
    ['no layout', undefined],
    ['a layout that is a list', [1, 2]],
    ['a text', 'layout'],
  ])('draws %s on the surface with the theme text and both axes', (_, layout) => {
    expect(plotlyLayout(layout, 'dark')).toEqual({
      autosize: true,
      paper_bgcolor: clear,
      plot_bgcolor: clear,
      font: { color: darkText },
      xaxis: darkAxis,
      yaxis: darkAxis,
    });
  });

  it("replaces the figure's own page colours, even those made for a dark page, and keeps the rest", () => {
    const drawn = plotlyLayout(
      {
        title: { text: 'Equity' },
        paper_bgcolor: '#111111',
        plot_bgcolor: '#E5ECF6',
        autosize: false,
        font: { size: 11, color: '#2a3f5f' },
        xaxis: { title: { text: 'Date' }, gridcolor: 'white' },
        yaxis2: { overlaying: 'y', side: 'right' },
        template: { layout: { font: { color: '#2a3f5f' } } },
      },
      'dark',
    );
    expect(drawn).toMatchObject({
      title: { text: 'Equity' },
      autosize: true,
      paper_bgcolor: clear,
      plot_bgcolor: clear,
      font: { size: 11, color: darkText },
      xaxis: { title: { text: 'Date' }, ...darkAxis },
      yaxis: darkAxis,
      yaxis2: { overlaying: 'y', side: 'right', ...darkAxis },
    });
    // The figure's own template stays; the explicit colours above win over it.
    expect(drawn.template).toEqual({ layout: { font: { color: '#2a3f5f' } } });
  });

  it('takes the text colour of the light theme in the light theme', () => {
    expect(plotlyLayout({}, 'light').font).toEqual({ color: lightText });
  });

  it('leaves the figure it was given as it was', () => {
    const layout = { font: { size: 9 }, xaxis: { range: [0, 1] } };
    plotlyLayout(layout, 'dark');
    expect(layout).toEqual({ font: { size: 9 }, xaxis: { range: [0, 1] } });
  });
});
