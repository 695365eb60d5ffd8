// Expanding a list of 10,000 children in the debugger's inspector: the Debug tab of the gallery's output panel
// is given an active inspector whose one variable is a list; its expand button answers at once with the 10,000
// children, as the engine's reply would. Timed from the click to the paint after the first children are drawn
// (the list draws the lines in view) and the tree has the height of all 10,000.

import { expect } from '@playwright/test';
import { test } from '../../tests/e2e/galleryFixtures';
import { figureLine } from '../support/figures';

const RUNS = 7;
const CHILDREN = 10_000;
const LIMIT_MS = 200;

interface InspectorApi {
  setDebugInspector(state: Record<string, unknown> | null): void;
  toggle(): void;
  isCollapsed: boolean;
}
type BenchWindow = Window & { galleryIdeOutput?: InspectorApi };

test('expanding a list of 10,000 children in the inspector', async ({ page, gallery }) => {
  await page.goto(gallery);
  await page.getByTestId('ide-bottom-panel').scrollIntoViewIfNeeded();
  await page.waitForFunction(() => (window as BenchWindow).galleryIdeOutput !== undefined);
  await page.evaluate(() => {
    const output = (window as BenchWindow).galleryIdeOutput!;
    if (output.isCollapsed) output.toggle();
  });

  const times: number[] = [];
  for (let run = 0; run < RUNS; run++) {
    // A fresh inspector each run: the previous one goes inactive, which forgets its expanded rows.
    await page.evaluate(() => (window as BenchWindow).galleryIdeOutput!.setDebugInspector({ active: false }));
    await expect(page.getByText('Start a debug run to inspect the call stack and variables.')).toBeAttached();
    await page.evaluate((count) => {
      const output = (window as BenchWindow).galleryIdeOutput!;
      const children = Array.from({ length: count }, (_, i) => ({
        name: String(i),
        value: String(i * 1.5),
        type: 'float',
        variablesReference: 0,
      }));
      const state = {
        active: true,
        frames: [{ id: 1, name: '<module>', file: 'main.py', line: 3 }],
        selectedFrameId: 1,
        onSelectFrame: () => undefined,
        scopes: [
          { name: 'Globals', variables: [{ name: 'big', value: '[0.0, 1.5, …]', type: 'list', variablesReference: 1 }] },
        ],
        childrenByRef: new Map(),
        onExpandVariable: () => output.setDebugInspector({ ...state, childrenByRef: new Map([[1, children]]) }),
      };
      output.setDebugInspector(state);
    }, CHILDREN);
    const expand = page.getByRole('button', { name: 'Expand big' });
    await expect(expand).toBeVisible();
    const ms = await page.evaluate(
      (count) =>
        new Promise<number>((resolve) => {
          const button = document.querySelector<HTMLButtonElement>('button[aria-label="Expand big"]')!;
          const tree = document.querySelector<HTMLElement>('[role="tree"][aria-label="Variables"]')!;
          const start = performance.now();
          button.click();
          // Shown: the first child is in the page and the tree holds a line for every child.
          const shown = () =>
            document.querySelector('[data-debug-variable="0"]') !== null && tree.offsetHeight >= count * 20;
          const check = () => {
            // The frame after the one that drew the rows has started: they are on screen.
            if (shown()) requestAnimationFrame(() => resolve(performance.now() - start));
            else requestAnimationFrame(check);
          };
          requestAnimationFrame(check);
        }),
      CHILDREN,
    );
    // The last child is reachable: scrolled to the end, it is drawn.
    await page.locator('[role="tree"][aria-label="Variables"]').evaluate((tree: HTMLElement) => {
      tree.parentElement!.scrollTop = tree.offsetHeight;
    });
    await expect(page.locator(`[data-debug-variable="${CHILDREN - 1}"]`)).toBeAttached();
    times.push(ms);
  }

  console.log(`\n${figureLine('expand 10,000 children to paint', times, { limit: LIMIT_MS })}`);
});
