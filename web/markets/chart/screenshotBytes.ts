// The small pure parts of the chart screenshot: its file name, the capture scale and the image's bytes.
import { base64ToBytes } from '../../frame';
import { CHART_UI } from './chartConstants';

/** "chart-" and the epoch milliseconds, ".png". */
export function screenshotFileName(now: number = Date.now()): string {
  return `${CHART_UI.screenshot.defaultFilenamePrefix}-${now}.${CHART_UI.screenshot.extension}`;
}

/** The device pixel ratio (1 when the web view reports none), at most 2. */
export function screenshotScale(devicePixelRatio: number | undefined): number {
  const ratio = typeof devicePixelRatio === 'number' && devicePixelRatio > 0 ? devicePixelRatio : 1;
  return Math.min(ratio, 2);
}

/** Drops the data URL's head and decodes the base64 rest. */
export function dataUrlToBytes(dataUrl: string): Uint8Array {
  return base64ToBytes(dataUrl.replace(CHART_UI.screenshot.dataUrlMimePrefix, ''));
}
