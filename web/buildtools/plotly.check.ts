// Run after the production build (npm run test:bundle): the plotting library (about 5 MB) is packed from the
// local strict build, in one script of its own that is loaded only when a strategy's plotly figure is shown.

import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { withTempFolder } from '../../tests/support/tempFolder.ts';
import { readBundleSources } from './bundleDoubles';
import { startupScripts } from './devDocsBundle';
import { buildEntry, readBuiltScripts } from './entryBuild';

const webRoot = fileURLToPath(new URL('..', import.meta.url));
// A class name plotly.js gives every plot it draws; nothing else in the interface writes it.
const libraryMarker = 'js-plotly-plot';

const holders = (built: Map<string, string>) =>
  [...built].filter(([file, source]) => file.endsWith('.js') && source.includes(libraryMarker)).map(([file]) => file);

/** No eval, and no function built from text but the bundler's global-object fallback, never reached in a page. */
function evalFree(source: string): boolean {
  const built = [...source.matchAll(/new Function\(([^)]*)\)/g)].map((match) => match[1]);
  return !/\beval\s*\(/.test(source) && built.every((argument) => argument === '"return this"');
}

describe('the plotting library', () => {
  describe('in the production bundle', () => {
    const { built } = readBundleSources(webRoot);
    const places = holders(built);

    // Skipped while no page of the interface shows plots yet (the IDE's output panel does).
    it.skipIf(places.length === 0)('is in one script, loaded on first use and free of eval', () => {
      expect(places).toHaveLength(1);
      expect(startupScripts(built).includes(places[0] ?? '')).toBe(false);
      expect(evalFree(built.get(places[0] ?? '') ?? '')).toBe(true);
    });
  });

  it('comes out of a build of the figure component in a chunk of its own, free of eval', async () => {
    await withTempFolder('orv-plotly-', async (out) => {
      await buildEntry(webRoot, path.join('workspace', 'logs', 'PlotlyFigure.tsx'), out, [
        'react',
        'react/jsx-runtime',
        'react-dom',
      ]);
      const built = readBuiltScripts(out);
      const places = holders(built);
      expect(places).toHaveLength(1);
      expect(startupScripts(built, ['PlotlyFigure.js'])).not.toContain(places[0]);
      expect(built.get('PlotlyFigure.js')).toMatch(/import\(/);
      const chunk = built.get(places[0] ?? '') ?? '';
      // The full build generates its WebGL code with `new Function`; the strict one needs none.
      expect(evalFree(chunk)).toBe(true);
    });
  }, 180_000);
});
