// Main-thread time of saving and loading a large IDE workspace, measured with the interface's own modules
// (loaded through Vite, as the tests load them). The shell's file service is played by functions that do the
// page side of the bridge: the request serialised to JSON and read back for its id, and the reply parsed.
// Every promise resolves at once, so the time of one save or load is work on the page's thread.
//
//   node bench/ide-workspace/measure.mjs <runs> <files> <bytes per file>
import { startVite, workspaceFolders, workspaceTabs } from './workload.mjs';

const [runs, files, bytes] = process.argv.slice(2).map(Number);

const server = await startVite();
const ide = await server.ssrLoadModule('/ide/workspace/workspaceFile.ts');
const load = await server.ssrLoadModule('/ide/workspace/workspaceLoad.ts');

const tabs = workspaceTabs(files, bytes);
const state = {
  tabs,
  folders: workspaceFolders,
  activeTabId: tabs[0].tabId,
  openTabIds: tabs.slice(0, 20).map((t) => t.tabId),
  workspaceRootPath: '/home/user/strategies',
};

let written = '';
const storage = new Map();
const deps = {
  isDesktopShell: () => true,
  ensureConfigDir: async () => null,
  fileExists: async () => true,
  async readFile() {
    const reply = JSON.stringify({ ok: true, value: written }); // made natively; only its parse is the page's
    const started = performance.now();
    const text = JSON.parse(reply).value;
    replyParse += performance.now() - started;
    return text;
  },
  async writeFile(name, contents) {
    const message = JSON.stringify({
      id: 1,
      key: 'plugin:fs|write_text_file',
      args: { path: name, contents, baseDir: 'AppConfig' },
    });
    JSON.parse(message).id; // the relay reads the id back
    written = contents;
    return null;
  },
  storage: () => ({
    getItem: (k) => storage.get(k) ?? null,
    setItem: (k, v) => storage.set(k, v),
    removeItem: (k) => storage.delete(k),
  }),
  now: () => Date.now(),
  warnUser: () => undefined,
};
let replyParse = 0;

const time = async (fn) => {
  const started = performance.now();
  await fn();
  return performance.now() - started;
};
const result = { save: [], serialise: [], load: [] };
for (let i = 0; i < runs + 1; i++) {
  const save = await time(() => ide.saveIdeWorkspace(state, deps));
  const serialise = await time(() => JSON.stringify(ide.workspaceRecord(state, Date.now()), null, 2));
  replyParse = 0;
  const loaded = await time(() => load.loadStartingWorkspace(deps, () => 'new'));
  if (i === 0) continue; // warm-up
  result.save.push(save);
  result.serialise.push(serialise);
  result.load.push(loaded);
}
result.fileBytes = written.length;
console.log(JSON.stringify(result));
await server.close();
