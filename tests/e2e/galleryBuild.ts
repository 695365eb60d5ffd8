// The kit gallery page, built once per worker into a temporary folder and served like the shell serves the
// application's pages; the fixture gives its address.

import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { test as base } from '@playwright/test';
import { withTempFolder } from '../support/tempFolder';
import { serveStatic } from './staticServer';

export const test = base.extend<object, { gallery: string }>({
  gallery: [
    async ({}, use, workerInfo) => {
      const web = path.resolve(workerInfo.project.testDir, '../../web');
      await withTempFolder('kit-gallery-', async (out) => {
        execFileSync(
          path.join(web, 'node_modules', '.bin', 'vite'),
          // Each worker builds into a folder of its own, so the builds may run side by side.
          ['build', '-c', 'vite.gallery.config.ts', '--outDir', out, '--emptyOutDir', '--logLevel', 'warn', '--bypass-lock'],
          { cwd: web, stdio: 'inherit' },
        );
        const site = await serveStatic(out);
        await use(`${site.url}/gallery/index.html`);
        await site.close();
      });
    },
    { scope: 'worker', timeout: 120_000 },
  ],
});
