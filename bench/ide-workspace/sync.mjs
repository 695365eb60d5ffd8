// "Sync from disk" over a large workspace folder on a real disk, beside linking the same folder: wall time, time
// until a file changed outside shows in the workspace, and the longest stretch the page's thread was held (its
// longest task). The interface's own modules, loaded through Vite; the shell's file service is the browser tests'
// one over a temporary folder, each answer handed back in a task of its own, as the shell's bridge does.
//
//   node bench/ide-workspace/sync.mjs <runs> <files> <bytes per file> <files changed, comma-separated> [web folder]
import { mkdirSync, mkdtempSync, rmSync, utimesSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { desktopFileDeps, startVite, workspaceTabs } from './workload.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const [runs, files, bytes] = process.argv.slice(2, 5).map(Number);
const changeCounts = process.argv[5].split(',').map(Number);
const web = process.argv[6];

const server = await startVite(web);
const load = (p) => server.ssrLoadModule(p);
const shell = await load('/frame/shell/index.ts');
const { createWorkspaceStore, emptyWorkspaceState } = await load('/workspace/model/workspaceStore.ts');
const { createWorkspaceMirror } = await load('/workspace/model/workspaceMirror.ts');
const { shellWorkspaceFs } = await load('/workspace/model/diskAccess.ts');
const { shellWorkspaceFileDeps } = await load('/workspace/model/workspaceFile.ts');
const { shellFiles } = await load(path.resolve(here, '../../tests/support/shellFiles.ts'));

const temp = mkdtempSync(path.join(os.tmpdir(), 'orv-bench-sync-'));
const ROOT = '/home/user/strategies';
const disk = shellFiles(temp);
// The time spent making answers since the last turn of the loop: the shell's work, not the page's.
let shellMs = 0;
let shellCpuMs = 0;
const cpuMs = () => {
  const { user, system } = process.cpuUsage();
  return (user + system) / 1000;
};
for (const [key, answer] of Object.entries(disk.answers)) {
  // The answer is made off the page's thread; its hand-back is a task of the page's own.
  shell.browserShell().handle(
    key,
    (args) =>
      new Promise((resolve, reject) =>
        setImmediate(() => {
          const started = performance.now();
          const startedCpu = cpuMs();
          try {
            resolve(answer(args));
          } catch (error) {
            reject(error);
          } finally {
            shellMs += performance.now() - started;
            shellCpuMs += cpuMs() - startedCpu;
          }
        }),
      ),
  );
}

// The folder: files written a while ago (as a user's files are), every second one in "lib".
const tabs = workspaceTabs(files, bytes);
const relativeOf = (i) => (i % 2 ? `lib/${tabs[i].title}` : tabs[i].title);
const long = new Date(Date.now() - 3_600_000);
mkdirSync(disk.real(`${ROOT}/lib`), { recursive: true });
for (let i = 0; i < files; i++) {
  const file = disk.real(`${ROOT}/${relativeOf(i)}`);
  writeFileSync(file, tabs[i].content);
  utimesSync(file, long, long);
}

/**
 * The longest gap between two turns of the event loop while `fn` runs: the longest task meanwhile, in wall time
 * and in processor time (which a loaded machine does not stretch).
 */
async function timed(fn, shown = () => true) {
  let longest = 0;
  let longestCpu = 0;
  let last = performance.now();
  let lastCpu = cpuMs();
  let watching = true;
  const tick = () => {
    const now = performance.now();
    const nowCpu = cpuMs();
    longest = Math.max(longest, now - last - shellMs);
    longestCpu = Math.max(longestCpu, nowCpu - lastCpu - shellCpuMs);
    shellMs = 0;
    shellCpuMs = 0;
    last = now;
    lastCpu = nowCpu;
    if (watching) setImmediate(tick);
  };
  shellMs = 0;
  shellCpuMs = 0;
  setImmediate(tick);
  const started = performance.now();
  let shownAt = null;
  const unsubscribe = store.subscribe(() => {
    if (shownAt === null && shown()) shownAt = performance.now();
  });
  await fn();
  const ended = performance.now();
  unsubscribe();
  watching = false;
  return {
    ms: ended - started,
    shownMs: (shownAt ?? ended) - started,
    longestTaskMs: longest,
    longestTaskCpuMs: longestCpu,
  };
}

let ids = 0;
const fileDeps = desktopFileDeps(shellWorkspaceFileDeps);
const store = createWorkspaceStore(
  { ...emptyWorkspaceState(''), workspaceReady: true },
  {
    alert: () => undefined,
    isDesktopShell: () => true,
    removeEditorState: () => undefined,
  },
);
const mirror = createWorkspaceMirror(store, {
  fs: {
    ...shellWorkspaceFs,
    openDialog: async () => ROOT,
  },
  files: fileDeps,
  isDesktopShell: () => true,
  alert: (message) => console.error(message),
  warn: (message) => console.error(message),
  newTabId: () => `tab-${++ids}`,
  newFolderId: () => `folder-${++ids}`,
});
store.setDisk(mirror);

const result = {
  link: [],
  unchanged: [],
  changed: Object.fromEntries(changeCounts.map((n) => [n, []])),
};
for (let run = -1; run < runs; run++) {
  // Linking the folder reads every file (a fresh link each run: the workspace starts empty).
  store.update({ ...emptyWorkspaceState(''), workspaceReady: true });
  const link = await timed(() => mirror.loadWorkspaceFromFolder());
  if (store.getState().tabs.length !== files) throw new Error('the link did not read every file');
  // The first sync after the link sees its files as they are; from then on only what changed is read.
  await mirror.resyncWorkspaceWithDiskNow();
  const unchanged = await timed(() => mirror.resyncWorkspaceWithDiskNow());

  // The first run warms the engine up and is not counted.
  if (run >= 0) {
    result.link.push(link);
    result.unchanged.push(unchanged);
  }

  for (const count of changeCounts) {
    const mark = `# changed outside ${run}\n`;
    const changed = Array.from({ length: count }, (_, k) => Math.floor((k * files) / count));
    for (const i of changed) writeFileSync(disk.real(`${ROOT}/${relativeOf(i)}`), tabs[i].content + mark);
    const lastTitle = tabs[changed.at(-1)].title;
    const shown = () =>
      store
        .getState()
        .tabs.find((t) => t.title === lastTitle)
        ?.content.endsWith(mark) === true;
    const sync = await timed(() => mirror.resyncWorkspaceWithDiskNow(), shown);
    if (!shown()) throw new Error('the change did not come in');
    if (run >= 0) result.changed[count].push(sync);
    // Back as they were, taken in by an untimed sync.
    for (const i of changed) {
      const file = disk.real(`${ROOT}/${relativeOf(i)}`);
      writeFileSync(file, tabs[i].content);
      utimesSync(file, long, long);
    }
    await mirror.resyncWorkspaceWithDiskNow();
  }
}
console.log(JSON.stringify(result));
await server.close();
rmSync(temp, { recursive: true, force: true });
