import { describe, expect, it } from 'vitest';
import { dataUrlToBytes, screenshotFileName, screenshotScale } from './screenshotBytes';

describe('screenshot helpers', () => {
  it('names the file after the epoch milliseconds', () => {
    expect(screenshotFileName(1_718_000_000_123)).toBe('chart-1718000000123.png');
    expect(screenshotFileName()).toMatch(/^chart-\d{13}\.png$/);
  });

  it.each([
    [undefined, 1],
    [0, 1],
    [1, 1],
    [1.5, 1.5],
    [2, 2],
    [3, 2],
  ])('scale for a pixel ratio of %j is %d', (ratio, scale) => {
    expect(screenshotScale(ratio)).toBe(scale);
  });

  it.each([
    ['data:image/png;base64,iVBORw0KGgo=', [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]],
    ['data:image/jpeg;base64,AAEC', [0, 1, 2]],
    ['AAEC', [0, 1, 2]],
    ['data:image/png;base64,', []],
  ])('decodes %s', (url, bytes) => {
    expect([...dataUrlToBytes(url)]).toEqual(bytes);
  });
});
