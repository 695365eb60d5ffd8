// The gallery page (the kit and the IDE editor), built for the browser tests into a temporary folder of each
// worker and served from it.

import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { test as base } from '@playwright/test';
import { withTempFolder } from '../support/tempFolder';
import { installShellHost, type FakeShellHost } from './shellHost';
import { serveStatic } from './staticServer';

export { expect } from '@playwright/test';

interface GalleryBuild {
  /** The page's address. */
  url: string;
  /** The folder served; a file written there is served too. */
  folder: string;
  origin: string;
}

export const test = base.extend<{ shell: FakeShellHost }, { galleryBuild: GalleryBuild; gallery: string }>({
  // The desktop shell's stand-in in the test's page, installed before the page opens; its folder goes with the test.
  shell: async ({ page }, use) => {
    const host = await installShellHost(page);
    await use(host);
    host.dispose();
  },
  galleryBuild: [
    async ({}, use, workerInfo) => {
      const web = path.resolve(workerInfo.project.testDir, '../../web');
      await withTempFolder('kit-gallery-', async (out) => {
        execFileSync(
          path.join(web, 'node_modules', '.bin', 'vite'),
          [
            'build',
            '-c',
            'vite.gallery.config.ts',
            '--outDir',
            out,
            '--emptyOutDir',
            '--logLevel',
            'warn',
            // Each worker builds into a folder of its own; the project-wide build lock would refuse the second.
            '--bypass-lock',
          ],
          { cwd: web, stdio: 'inherit' },
        );
        const site = await serveStatic(out);
        await use({ url: `${site.url}/gallery/index.html`, folder: out, origin: site.url });
        await site.close();
      });
    },
    { scope: 'worker', timeout: 120_000 },
  ],
  gallery: [
    async ({ galleryBuild }, use) => {
      await use(galleryBuild.url);
    },
    { scope: 'worker' },
  ],
});
