// Main-thread time of saving and loading a large IDE workspace, measured with the interface's own modules
// (loaded through Vite, as the tests load them). The shell's file service runs through the page side of the
// bridge as the program injects it: its page script and its relay, taken from the native sources, with the
// native side played by a handler that answers at once. Every promise resolves at once, so the time of one
// save or load is work on the page's thread.
//
//   node bench/ide-workspace/measure.mjs <runs> <files> <bytes per file> [source tree of the bridge scripts]
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startVite, workspaceFolders, workspaceTabs } from './workload.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const [runs, files, bytes] = process.argv.slice(2, 5).map(Number);
const sources = process.argv[5] ?? path.resolve(here, '../..');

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

// The bridge's page script and relay, as the program injects them, in a document of their own.
const scripts = ['native/platform/bridge_protocol.cpp', 'native/platform/linux/webkit_bridge_scripts.cpp'].map((file) => {
  const source = fs.readFileSync(path.join(sources, file), 'utf8');
  return [...source.matchAll(/R"JS\(([\s\S]*?)\)JS"/g)].map((m) => m[1]);
});
let written = '';
const host = {
  // The native side: the message arrives, the answer is made there; only its hand-back is the page's.
  postMessage(message) {
    message.charCodeAt(message.length - 1); // WebKit takes a flat copy of the text on the page's thread
    return Promise.resolve(message.includes('"plugin:fs|read_text_file"') ? readReply : '{"ok":true,"value":null}');
  },
};
let readReply = ''; // the answer to a read, made natively from the text last written
const page = { webkit: { messageHandlers: { orvantelix: host, orvantelixFrame: host } } };
const document = new EventTarget();
const run = (script) => new Function('window', 'document', 'Node', script)(page, document, {});
run(scripts[0][0]); // the page script
run(scripts[1][0]); // the relay
const bridge = page.__ORVANTELIX__;

const storage = new Map();
const deps = {
  isDesktopShell: () => true,
  ensureConfigDir: async () => null,
  fileExists: async () => true,
  readFile: (name) => bridge.invoke('plugin:fs|read_text_file', { path: name, baseDir: 'AppConfig' }),
  writeFile: (name, contents) => {
    written = contents;
    return bridge.invoke('plugin:fs|write_text_file', { path: name, contents, baseDir: 'AppConfig' });
  },
  storage: () => ({
    getItem: (k) => storage.get(k) ?? null,
    setItem: (k, v) => storage.set(k, v),
    removeItem: (k) => storage.delete(k),
  }),
  now: () => Date.now(),
  warnUser: () => undefined,
};

const time = async (fn) => {
  const started = performance.now();
  await fn();
  return performance.now() - started;
};
// Each run edits one file, as the save after a burst of typing meets the workspace; the first save of each run's
// fresh copy of the workspace serialises every file.
const result = { save: [], serialise: [], load: [], firstSave: [] };
const edited = (i) => {
  const at = i % state.tabs.length;
  const tabs = state.tabs.slice();
  tabs[at] = { ...tabs[at], content: `${tabs[at].content.slice(0, -8)}# ${String(i).padStart(5, '0')}\n` };
  state.tabs = tabs;
};
for (let i = 0; i < runs + 1; i++) {
  state.tabs = state.tabs.map((tab) => ({ ...tab }));
  const firstSave = await time(() => ide.saveIdeWorkspace(state, deps));
  edited(i);
  const save = await time(() => ide.saveIdeWorkspace(state, deps));
  edited(i + 1);
  // An older tree (to compare) serialises the whole record.
  const text = ide.workspaceFileText ?? ((record) => JSON.stringify(record, null, 2));
  const serialise = await time(() => text(ide.workspaceRecord(state, Date.now())));
  readReply = JSON.stringify({ ok: true, value: written });
  const loaded = await time(() => load.loadStartingWorkspace(deps, () => 'new'));
  if (i === 0) continue; // warm-up
  result.firstSave.push(firstSave);
  result.save.push(save);
  result.serialise.push(serialise);
  result.load.push(loaded);
}
result.fileBytes = written.length;
console.log(JSON.stringify(result));
await server.close();
