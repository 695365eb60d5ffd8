// The memory bench: the proportional set size of each process of the program's tree in three scenes, each
// in a start of its own: the signed-in dashboard left idle, a chart of 5,000 bars (the most the engine
// stand-in serves) with five indicators, and the IDE with 50 files and the Terminal tab open. Each figure is
// sampled once a second after the scene has settled; min / median / max of the samples.
import { test } from '@playwright/test';
import { processTree, pssByRole } from './pss.ts';
import {
  CHART_BARS,
  CHART_INDICATORS,
  IDE_FILES,
  openChart,
  openDashboard,
  openIde,
  programRole,
  startRoad,
  waitForMainWindow,
} from './program.ts';
import type { RoadSetup } from '../../tests/e2e-app/support/roadSetup.ts';
import { MemoryTable } from './table.ts';

const SETTLE_MS = 10_000;
const SAMPLES = 5;
const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

const scenes: {
  name: string;
  env: Record<string, string>;
  open: (browser: WebdriverIO.Browser, road: RoadSetup) => Promise<void>;
}[] = [
  { name: 'dashboard, idle', env: {}, open: async () => undefined },
  {
    name: `chart, ${CHART_BARS} bars, ${CHART_INDICATORS.length} indicators`,
    // The engine stand-in serves this many bars a chart.
    env: { ORV_ENGINE_BARS: String(CHART_BARS) },
    open: (browser) => openChart(browser),
  },
  { name: `IDE, ${IDE_FILES} files, terminal open`, env: {}, open: (browser, road) => openIde(browser, road) },
];

/** Samples the PSS of each role of the tree a second apart, after the scene has settled. */
async function sample(tree: () => number[], role: (process: { pid: number; name: string }) => string) {
  await pause(SETTLE_MS);
  const samples: Map<string, number>[] = [];
  for (let n = 0; n < SAMPLES; n++) {
    if (n > 0) await pause(1_000);
    samples.push(pssByRole(processTree(tree()), role));
  }
  return samples;
}

test('memory of the program in three scenes', async ({}, info) => {
  const table = new MemoryTable();
  for (const scene of scenes) {
    const road = await startRoad();
    try {
      const { browser } = await road.startProgram(scene.env);
      try {
        await waitForMainWindow(browser);
        await openDashboard(browser);
        await scene.open(browser, road);
      } catch (error) {
        await browser.saveScreenshot(info.outputPath('failed-scene.png')).catch(() => undefined);
        road.keepLogs(info.outputPath('logs'));
        throw error;
      }
      const program = road.installation.programProcesses();
      const engine = road.installation.engineProcesses();
      const samples = await sample(
        () => [...road.installation.programProcesses(), ...road.installation.engineProcesses()],
        (process) => programRole(process, program, engine),
      );
      table.add('program (WebKitGTK)', scene.name, samples);
    } finally {
      await road.stop();
    }
  }
  table.print();
});
