// Run after the production build (npm run test:bundle): the plotting library (about 5 MB) is packed from the
// local strict build, in one script of its own that the page loads only when a strategy's plotly figure is shown.

import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { readBundleSources } from './bundleDoubles';
import { startupScripts } from './devDocsBundle';

const webRoot = fileURLToPath(new URL('..', import.meta.url));
// A class name plotly.js gives every plot it draws; nothing else in the interface writes it.
const libraryMarker = 'js-plotly-plot';

describe('the plotting library in the production bundle', () => {
  const { built } = readBundleSources(webRoot);
  const holders = [...built].filter(([file, source]) => file.endsWith('.js') && source.includes(libraryMarker));

  it('is in exactly one script, which the page does not load at start', () => {
    expect(holders.map(([file]) => file)).toHaveLength(1);
    const atStart = new Set(startupScripts(built));
    expect(atStart.size).toBeGreaterThan(0);
    expect(atStart.has(holders[0]?.[0] ?? '')).toBe(false);
  });

  it('is the strict build: no eval, and no function built from text but the global-object fallback', () => {
    const source = holders[0]?.[1] ?? '';
    expect(source).not.toMatch(/\beval\s*\(/);
    const built = [...source.matchAll(/new Function\(([^)]*)\)/g)].map((match) => match[1]);
    expect(built.every((argument) => argument === '"return this"')).toBe(true);
  });
});
