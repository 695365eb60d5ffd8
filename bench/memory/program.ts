// The built program in the memory bench, driven through WebKitWebDriver as the real-program tests are: a road
// with a paper account stored, the scene's desktop, and what each process of its tree is.
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { RoadSetup } from '../../tests/e2e-app/support/roadSetup.ts';
import { waitForMainWindow } from '../../tests/e2e-app/support/road.ts';
import { storedPaperAccount } from '../../tests/support/tradingAccount.ts';
import type { SceneDesktop } from './scenes.ts';

/** A road with a paper account stored, so that the dashboard and the chart show the stand-ins' data. */
export async function startRoad(): Promise<RoadSetup> {
  const road = new RoadSetup();
  await road.start();
  mkdirSync(road.folders.appConfigDir, { recursive: true });
  const account = storedPaperAccount({
    id: 'bench-paper',
    name: 'Bench Paper',
    apiKey: 'PKBENCHPAPER01',
    secret: 'bench-paper-secret-01',
  });
  writeFileSync(path.join(road.folders.appConfigDir, 'app_config.json'), JSON.stringify({ trading_accounts: [account] }));
  return road;
}

/** The program's desktop: files in the road's scratch folder, open dialogs answered from the road's script. */
export function programDesktop(road: RoadSetup): SceneDesktop {
  return {
    makeFolder(name) {
      const folder = path.join(road.scratch, name);
      mkdirSync(folder, { recursive: true });
      return folder;
    },
    writeFile(folder, name, text) {
      writeFileSync(path.join(folder, name), text);
      return path.join(folder, name);
    },
    answerOpen: (paths) => road.answerDialogs({ dialog: 'open', paths }),
  };
}

/**
 * What a process of a WebKitGTK browser's tree is: the browser itself (`own`, named `ownName`), one of its web
 * view's processes, the engine or another.
 */
export function webKitRole(
  process: { pid: number; name: string },
  own: readonly number[],
  ownName: string,
  engine: readonly number[] = [],
): string {
  if (own.includes(process.pid)) return ownName;
  if (engine.includes(process.pid)) return 'engine';
  if (process.name.startsWith('WebKitWebProces')) return 'web process';
  if (process.name.startsWith('WebKitNetworkPr')) return 'network process';
  if (process.name.startsWith('WebKitGPUProces')) return 'GPU process';
  return `other (${process.name})`;
}

export { waitForMainWindow };
