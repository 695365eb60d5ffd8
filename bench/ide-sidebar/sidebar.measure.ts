// The Files sidebar over a generated workspace of 5,000 files in 200 folders (20 top-level folders of 9
// subfolders each, 25 files a folder), measured in the page: mounting the sidebar until the paint after its
// tree holds every row and draws those in view, every folder expanded as the sidebar starts; typing a search
// and, from the end of its 400 ms delay, until the paint after the filtered tree is drawn. The tree draws only
// the rows in view: the run checks that its end is reached by scrolling.

import { expect, test } from '../../tests/e2e/galleryFixtures';
import type { SidebarBenchHooks as Hooks } from '../../web/gallery/sidebarBenchHooks';
import { figureLine } from '../support/figures';

const MOUNTS = 7;
const SEARCHES = 7;
const LIMITS = { mount: 500, search: 200 };
// "util" names every 50th file; they lie in 4 folders under 2 top-level folders, shown with their whole
// subtrees: 20 folders and 500 files.
const SEARCH = { text: 'util', rows: 520 };

const report = (label: string, values: number[], limit: number) =>
  console.log(figureLine(label, values, { limit, width: 50 }));

test('the Files sidebar with 5,000 files in 200 folders', async ({ page, galleryBuild }) => {
  await page.goto(`${galleryBuild.origin}/gallery/sidebar-bench.html`);
  await page.waitForFunction(() => (window as unknown as { sidebarBench?: Hooks }).sidebarBench?.ready === true, undefined, {
    timeout: 120_000,
  });
  const size = await page.evaluate(() => {
    const hooks = (window as unknown as { sidebarBench: Hooks }).sidebarBench;
    return { files: hooks.files, folders: hooks.folders };
  });
  console.log(`workspace: ${size.files} files in ${size.folders} folders`);

  const mounts: number[] = [];
  for (let run = 0; run < MOUNTS; run++) {
    mounts.push(await page.evaluate(() => (window as unknown as { sidebarBench: Hooks }).sidebarBench.mount()));
    if (run < MOUNTS - 1) await page.evaluate(() => (window as unknown as { sidebarBench: Hooks }).sidebarBench.unmount());
  }
  expect(await page.evaluate(() => (window as unknown as { sidebarBench: Hooks }).sidebarBench.rows())).toBe(
    size.files + size.folders,
  );
  const drawn = await page.evaluate(() => (window as unknown as { sidebarBench: Hooks }).sidebarBench.drawnRows());
  expect(drawn).toBeGreaterThan(0);
  expect(drawn).toBeLessThan(200);
  // The last top-level folder by name is folder_9; its own files come after its subfolders'.
  expect(await page.evaluate(() => (window as unknown as { sidebarBench: Hooks }).sidebarBench.scrollToEnd())).toBe(
    'module_9.py',
  );

  const searches: number[] = [];
  for (let run = 0; run < SEARCHES; run++) {
    searches.push(
      await page.evaluate(
        ({ text, rows }) => (window as unknown as { sidebarBench: Hooks }).sidebarBench.search(text, rows),
        SEARCH,
      ),
    );
    await page.evaluate(
      (rows) => (window as unknown as { sidebarBench: Hooks }).sidebarBench.search('', rows),
      size.files + size.folders,
    );
  }
  report('first render of the tree (every folder open)', mounts, LIMITS.mount);
  report(`search "${SEARCH.text}" after its delay`, searches, LIMITS.search);
});
