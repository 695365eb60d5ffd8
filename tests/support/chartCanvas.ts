// What a candle chart has drawn, read in the page: coloured pixels of the chart's largest canvas (its main
// pane) in the candle part (top 60 %) and in the volume part (bottom 30 %). Candles and volume are drawn in
// the up and down colours; grid lines and text are grey and do not count. A blank chart has none in either.
// The function is sent to the page as its text, so it uses nothing from outside itself.

export function chartCanvasPixels(selector: string): { candles: number; volume: number } {
  const element = document.querySelector(selector);
  const canvases = element ? Array.from(element.querySelectorAll('canvas')) : [];
  const pane = canvases.sort((a, b) => b.width * b.height - a.width * a.height)[0];
  const context = pane?.getContext('2d');
  if (!pane || !context || pane.width === 0 || pane.height === 0) return { candles: 0, volume: 0 };
  const { data, width, height } = context.getImageData(0, 0, pane.width, pane.height);
  let candles = 0;
  let volume = 0;
  for (let y = 0; y < height; y += 2) {
    for (let x = 0; x < width; x += 2) {
      const i = (y * width + x) * 4;
      const r = data[i]!;
      const g = data[i + 1]!;
      const b = data[i + 2]!;
      if (data[i + 3]! <= 200 || Math.max(r, g, b) - Math.min(r, g, b) <= 60) continue;
      if (y < height * 0.6) candles += 1;
      else if (y > height * 0.7) volume += 1;
    }
  }
  return { candles, volume };
}
