// The PNG screenshot of the chart view: the whole chart component rendered to a canvas with the drawn boxes
// painted in, saved through the shell's save dialog, or downloaded outside the shell.
import type { IChartApi } from 'lightweight-charts';
import { isInsideShell, saveDialog, writeFile } from '../../frame';
import { CHART_UI } from './chartConstants';
import { chartTooltipBackground, screenshotBoxStyle } from './chartTheme';
import { dataUrlToBytes, screenshotFileName, screenshotScale } from './screenshotBytes';

export interface ScreenshotRect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface CaptureOptions {
  chartAreaEl?: HTMLElement | null;
  boxRects?: readonly ScreenshotRect[];
  theme?: string;
}

/** The drawn boxes, offset by where the chart area sits in the captured root, at the capture's scale. */
export function paintBoxAnnotations(
  canvas: HTMLCanvasElement,
  rootEl: HTMLElement,
  chartAreaEl: HTMLElement | null | undefined,
  rects: readonly ScreenshotRect[],
  scale: number,
  theme: unknown,
): void {
  if (!chartAreaEl || rects.length === 0) return;
  const context = canvas.getContext('2d');
  if (!context) return;
  const root = rootEl.getBoundingClientRect();
  const area = chartAreaEl.getBoundingClientRect();
  const offsetLeft = area.left - root.left;
  const offsetTop = area.top - root.top;
  const style = screenshotBoxStyle(theme);
  context.save();
  context.strokeStyle = style.strokeStyle;
  context.fillStyle = style.fillStyle;
  context.lineWidth = Math.max(2, 2 * scale);
  for (const rect of rects) {
    if (!(rect.width > 0 && rect.height > 0)) continue;
    const x = (offsetLeft + rect.left) * scale;
    const y = (offsetTop + rect.top) * scale;
    context.fillRect(x, y, rect.width * scale, rect.height * scale);
    context.strokeRect(x, y, rect.width * scale, rect.height * scale);
  }
  context.restore();
}

async function renderImage(chart: IChartApi, rootEl: HTMLElement | null, options: CaptureOptions): Promise<string> {
  const { mimeType } = CHART_UI.screenshot;
  if (rootEl) {
    try {
      const scale = screenshotScale(window.devicePixelRatio);
      // Loaded on the first capture: the page does not carry the renderer at start.
      const { domToCanvas } = await import('modern-screenshot');
      const canvas = await domToCanvas(rootEl, { scale, backgroundColor: chartTooltipBackground(options.theme) });
      paintBoxAnnotations(canvas, rootEl, options.chartAreaEl, options.boxRects ?? [], scale, options.theme);
      return canvas.toDataURL(mimeType);
    } catch {
      // the chart's own image below
    }
  }
  return chart.takeScreenshot(true, true).toDataURL(mimeType);
}

function download(dataUrl: string): void {
  const link = document.createElement('a');
  link.download = screenshotFileName();
  link.href = dataUrl;
  link.rel = 'noopener';
  document.body.appendChild(link);
  link.click();
  link.remove();
}

/** Nothing is reported: a failed capture falls back to the chart's own image, a failed save to a download. */
export async function captureChartScreenshot(
  chart: IChartApi,
  rootEl: HTMLElement | null,
  options: CaptureOptions = {},
): Promise<void> {
  const dataUrl = await renderImage(chart, rootEl, options);
  try {
    if (!isInsideShell()) throw new Error('outside the desktop shell');
    const bytes = dataUrlToBytes(dataUrl);
    const path = await saveDialog({
      defaultPath: screenshotFileName(),
      filters: CHART_UI.screenshot.filters.map((f) => ({ name: f.name, extensions: [...f.extensions] })),
    });
    if (path) await writeFile(path, bytes);
  } catch {
    download(dataUrl);
  }
}
