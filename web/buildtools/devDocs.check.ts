// Run after the production build (npm run test:bundle): the developer documents stay out of what the page loads
// at start, and a build yields them byte for byte, CR LF included.

import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { describe, expect, it } from 'vitest';
import { withTempFolder } from '../../tests/support/tempFolder.ts';
import { readBundleSources } from './bundleDoubles';
import { buildEntry, readBuiltScripts } from './entryBuild';
import { documentPlaces, documentsAtStart, readDevDocFiles, startupScripts } from './devDocsBundle';

const webRoot = fileURLToPath(new URL('..', import.meta.url));
const docs = readDevDocFiles(webRoot);

describe('the developer documents', () => {
  it('are the sixteen files of the documents folder', () => {
    expect(docs.size).toBe(16);
  });

  describe('in the production bundle', () => {
    const { built } = readBundleSources(webRoot);
    const places = documentPlaces(docs, built);
    const carried = [...places.values()].some((files) => files.length > 0);

    it('stay out of every script the page loads at start', () => {
      expect(startupScripts(built).length).toBeGreaterThan(0);
      expect(documentsAtStart(docs, built)).toEqual([]);
    }, 60_000);

    // The assistant's chat builds its system prompt when first shown, so the build carries the documents.
    it('are each carried once, by a script loaded on first use, equal to the file', () => {
      expect(carried).toBe(true);
      const atStart = new Set(startupScripts(built));
      for (const [key, files] of places) {
        expect(files, key).toHaveLength(1);
        expect(atStart.has(files[0] ?? ''), key).toBe(false);
      }
    }, 60_000);
  });

  it('stay out of what importing the assistant loads, which carries each once in a chunk loaded on first use', async () => {
    await withTempFolder('orv-assistant-', async (out) => {
      await buildEntry(webRoot, path.join('assistant', 'index.ts'), out);
      const built = readBuiltScripts(out);
      expect(documentsAtStart(docs, built, ['index.js'])).toEqual([]);
      const atStart = new Set(startupScripts(built, ['index.js']));
      for (const [key, files] of documentPlaces(docs, built)) {
        expect(files, key).toHaveLength(1);
        expect(atStart.has(files[0] ?? ''), key).toBe(false);
      }
    });
  }, 180_000);

  it('come out of a build of their loader in a chunk of their own, byte for byte at run time', async () => {
    await withTempFolder('orv-devdocs-', async (out) => {
      await buildEntry(webRoot, path.join('assistant', 'devdocs', 'loadDevDocs.ts'), out);
      const built = readBuiltScripts(out);
      expect(documentsAtStart(docs, built, ['loadDevDocs.js'])).toEqual([]);
      const places = documentPlaces(docs, built);
      const chunks = new Set([...places.values()].flat());
      expect([...places.values()].map((files) => files.length)).toEqual([...docs.keys()].map(() => 1));
      expect(chunks.size).toBe(1);

      const { loadDevDocs } = (await import(pathToFileURL(path.join(out, 'loadDevDocs.js')).href)) as {
        loadDevDocs: () => Promise<readonly { key: string; text: string }[]>;
      };
      const loaded = await loadDevDocs();
      expect(loaded).toHaveLength(16);
      for (const doc of loaded)
        expect(Buffer.from(doc.text, 'utf8').equals(Buffer.from(docs.get(doc.key) ?? '', 'utf8')), doc.key).toBe(true);
      expect(loaded.every((doc) => !doc.text.replaceAll('\r\n', '').includes('\n'))).toBe(true);
    });
  }, 120_000);
});
