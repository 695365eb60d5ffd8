// The strict plotly.js build (no `eval`) ships no type declarations; only the React wrapper's factory reads it.
declare module 'plotly.js-strict-dist-min' {
  const Plotly: unknown;
  export default Plotly;
}
