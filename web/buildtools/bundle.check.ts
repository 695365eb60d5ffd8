// Run after the production build (npm run test:bundle): the bundle holds no test double.

import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { doubleMarkers, markersFound, readBundleSources } from './bundleDoubles';

const webRoot = fileURLToPath(new URL('..', import.meta.url));

describe('the production bundle', () => {
  it('holds none of the texts that only the test doubles contain', () => {
    const { markers, built } = readBundleSources(webRoot);
    expect(markers.length).toBeGreaterThan(10);
    expect(markersFound(markers, built)).toEqual([]);
  });

  it('finds a double that did get into a bundle', () => {
    const markers = doubleMarkers(
      ['export const open = (label: string) => { throw `a window with the label ${label} already exists`; };'],
      ["export const label = 'main';"],
    );
    expect(markers).toEqual([' already exists', 'a window with the label ']);
    const built = new Map([['assets/index-abc.js', 'function o(l){throw`a window with the label ${l} already exists`}']]);
    expect(markersFound(markers, built)).toEqual([
      '" already exists" in assets/index-abc.js',
      '"a window with the label " in assets/index-abc.js',
    ]);
  });
});
