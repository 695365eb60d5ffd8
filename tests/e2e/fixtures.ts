import { existsSync } from 'node:fs';
import path from 'node:path';
import { test as base, type Page } from '@playwright/test';
import { serveStatic } from './staticServer';

export { expect } from '@playwright/test';

/** The built web interface, served on a free local port for each worker. */
export const test = base.extend<object, { site: string }>({
  site: [
    async ({}, use, workerInfo) => {
      const dist = path.resolve(workerInfo.project.testDir, '../../web/dist');
      if (!existsSync(path.join(dist, 'index.html'))) {
        throw new Error(`${dist} has no index.html: build the web interface first`);
      }
      const site = await serveStatic(dist);
      await use(site.url);
      await site.close();
    },
    { scope: 'worker' },
  ],
  baseURL: async ({ site }, use) => {
    await use(site);
  },
});

/** Starts recording the page's content-security-policy violations; call before navigating. */
export async function recordPolicyViolations(page: Page): Promise<() => Promise<string[]>> {
  await page.addInitScript(() => {
    const seen: string[] = [];
    Object.assign(window, { policyViolations: seen });
    document.addEventListener('securitypolicyviolation', (event) => {
      seen.push(`${event.effectiveDirective} ${event.blockedURI}`);
    });
  });
  return () => page.evaluate(() => (window as unknown as { policyViolations: string[] }).policyViolations);
}
