// The gallery page (the kit and the IDE editor), built once per run for the browser tests and served by each
// worker.

import { test as base } from '@playwright/test';
import { sharedGalleryBuild } from './sharedBuild';
import { installShellHost, type FakeShellHost } from './shellHost';
import { serveStatic } from './staticServer';
import { scaledTime } from '../support/timeScale';

export { expect } from '@playwright/test';

interface GalleryBuild {
  /** The page's address. */
  url: string;
  /** Serves a file of this worker's own beside the build ("/backend_port.json"). */
  setFile(key: string, text: string): void;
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
    async ({}, use) => {
      const site = await serveStatic(await sharedGalleryBuild());
      await use({ url: `${site.url}/gallery/index.html`, setFile: site.setFile, origin: site.url });
      await site.close();
    },
    { scope: 'worker', timeout: scaledTime(180_000) },
  ],
  gallery: [
    async ({ galleryBuild }, use) => {
      await use(galleryBuild.url);
    },
    { scope: 'worker' },
  ],
});
