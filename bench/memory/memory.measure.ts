// The memory bench: the proportional set size of each process of the program's tree in three scenes, each
// in a start of its own: the signed-in dashboard left idle, a chart of 50,000 daily bars with five indicators,
// and the IDE with 50 files and the Terminal tab open; beside the same pages (the program's own web build)
// in Chromium and in WebKitGTK's MiniBrowser, with the desktop shell's stand-in in place of the native side.
// Each figure is sampled once a second after the scene has settled; min / median / max of the samples.
// ORV_BENCH_BROWSERS (e.g. "program,minibrowser") and ORV_BENCH_SCENES (e.g. "chart,ide") limit the run.
import { test } from '@playwright/test';
import { processTree, pssByRole } from './pss.ts';
import { programDesktop, startRoad, waitForMainWindow, webKitRole } from './program.ts';
import { PeerServices, VIEWPORT, startChromium, startMiniBrowser, type PeerScene } from './peers.ts';
import { webDriverScenes, type SceneDriver } from './driver.ts';
import { CHART_BARS, CHART_INDICATORS, IDE_FILES, openChart, openDashboard, openIde, type SceneDesktop } from './scenes.ts';
import { MemoryTable } from './table.ts';

const SETTLE_MS = 10_000;
const SAMPLES = 5;
const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

const PROGRAM = 'program (WebKitGTK)';
const MINIBROWSER = 'MiniBrowser (WebKitGTK)';
const CHROMIUM = 'Chromium';

interface Scene {
  name: string;
  /** The engine stand-in's settings for the scene. */
  engine: Record<string, string>;
  open: (driver: SceneDriver, desktop: SceneDesktop, showPrompt: () => Promise<void>) => Promise<void>;
}

const scenes: Scene[] = [
  { name: 'dashboard, idle', engine: {}, open: async () => undefined },
  {
    name: `chart, ${CHART_BARS} bars, ${CHART_INDICATORS.length} indicators`,
    engine: { ORV_ENGINE_MAX_BARS: String(CHART_BARS), ORV_ENGINE_BARS: String(CHART_BARS) },
    open: (driver) => openChart(driver),
  },
  {
    name: `IDE, ${IDE_FILES} files, terminal open`,
    engine: {},
    open: (driver, desktop, showPrompt) => openIde(driver, desktop, showPrompt),
  },
];

const chosenScenes = (process.env.ORV_BENCH_SCENES ?? 'dashboard,chart,ide')
  .split(',')
  .map((name) => name.trim().toLowerCase());
const measured = () => scenes.filter((scene) => chosenScenes.some((name) => scene.name.toLowerCase().startsWith(name)));

const chosen = (process.env.ORV_BENCH_BROWSERS ?? 'program,chromium,minibrowser')
  .split(',')
  .map((name) => name.trim().toLowerCase());

/** A scene that failed in one browser leaves the others to be measured; the run fails at its end. */
const failures = {
  seen: [] as string[],
  async record(browser: string, scene: string, measure: () => Promise<void>): Promise<void> {
    try {
      await measure();
    } catch (error) {
      const text = `${browser} — ${scene}: ${error instanceof Error ? error.message : String(error)}`;
      console.log(`failed: ${text}`);
      this.seen.push(text);
    }
  },
};

/** The page's size, as the table's reader should know it. */
async function logViewport(driver: SceneDriver, browser: string, scene: string): Promise<void> {
  const size = await driver.evaluate(() => `${window.innerWidth}×${window.innerHeight}`, null);
  console.log(`${browser} — ${scene}: page ${size}`);
}

/** Samples the PSS of each role of the trees a second apart, after the scene has settled. */
async function sample(roots: () => number[], role: (process: { pid: number; name: string }) => string) {
  await pause(SETTLE_MS);
  const samples: Map<string, number>[] = [];
  for (let n = 0; n < SAMPLES; n++) {
    if (n > 0) await pause(1_000);
    samples.push(pssByRole(processTree(roots()), role));
  }
  return samples;
}

async function measureProgram(table: MemoryTable, info: { outputPath(name: string): string }) {
  for (const scene of measured()) await failures.record(PROGRAM, scene.name, () => programScene(table, info, scene));
}

async function programScene(table: MemoryTable, info: { outputPath(name: string): string }, scene: Scene) {
  const road = await startRoad();
  try {
    const { browser } = await road.startProgram(scene.engine);
    try {
      await waitForMainWindow(browser);
      // The same page size in every browser: the program's window has no frame of its own.
      await browser.setWindowSize(VIEWPORT.width, VIEWPORT.height);
      const driver = webDriverScenes(browser);
      await openDashboard(driver);
      await scene.open(driver, programDesktop(road), async () => undefined);
      await logViewport(driver, PROGRAM, scene.name);
    } catch (error) {
      await browser
        .saveScreenshot(info.outputPath(`failed-scene-program-${scene.name.split(',')[0]}.png`))
        .catch(() => undefined);
      road.keepLogs(info.outputPath('logs'));
      throw error;
    }
    const program = road.installation.programProcesses();
    const engine = road.installation.engineProcesses();
    const samples = await sample(
      () => [...road.installation.programProcesses(), ...road.installation.engineProcesses()],
      (process) => webKitRole(process, program, 'shell (the program)', engine),
    );
    table.add(PROGRAM, scene.name, samples);
  } finally {
    await road.stop();
  }
}

async function measurePeer(
  table: MemoryTable,
  info: { outputPath(name: string): string },
  services: PeerServices,
  name: string,
  start: (services: PeerServices, engine: Record<string, string>) => Promise<PeerScene>,
) {
  for (const scene of measured())
    await failures.record(name, scene.name, async () => {
      const peer = await start(services, scene.engine);
      try {
        try {
          await openDashboard(peer.driver);
          await scene.open(peer.driver, peer.desktop, peer.showPrompt);
          await logViewport(peer.driver, name, scene.name);
        } catch (error) {
          await peer.screenshot(info.outputPath(`failed-scene-${name.split(' ')[0]}.png`)).catch(() => undefined);
          throw error;
        }
        table.add(name, scene.name, await sample(peer.roots, peer.role));
      } finally {
        await peer.stop();
      }
    });
}

test('memory of the program and its peers in three scenes', async ({}, info) => {
  const table = new MemoryTable();
  try {
    if (chosen.includes('program')) await measureProgram(table, info);
    if (chosen.includes('chromium') || chosen.includes('minibrowser')) {
      const services = await PeerServices.start();
      try {
        if (chosen.includes('chromium')) await measurePeer(table, info, services, CHROMIUM, startChromium);
        if (chosen.includes('minibrowser')) await measurePeer(table, info, services, MINIBROWSER, startMiniBrowser);
      } finally {
        await services.stop();
      }
    }
  } finally {
    table.print();
    for (const scene of measured()) table.printRatio(PROGRAM, MINIBROWSER, scene.name, 'web process', 1.1);
  }
  if (failures.seen.length > 0) throw new Error(`scenes failed:\n${failures.seen.join('\n')}`);
});
