// Loaded on first use only, into a chunk of its own: the plotting library is large and nothing needs it at start.
// The wrapper's factory is bound to the strict build, so that build is the one packed.
import Plotly from 'plotly.js-strict-dist-min';
import createPlotlyComponent from 'react-plotly.js/factory';

export const Plot = createPlotlyComponent(Plotly);
