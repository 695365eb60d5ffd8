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
const ide = await server.ssrLoadModule('/workspace/model/workspaceFile.ts');
const load = await server.ssrLoadModule('/workspace/model/workspaceLoad.ts');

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
let lastWrite = null; // the message of the last write, applied to `written` after the timed part
let revisions = 0;
const host = {
  // The native side: the message arrives, the answer is made there; only its hand-back is the page's.
  postMessage(message) {
    message.charCodeAt(message.length - 1); // WebKit takes a flat copy of the text on the page's thread
    if (message.includes('"plugin:fs|read_text_file"')) return Promise.resolve(readReply);
    if (!message.includes('"plugin:fs|write_text_pieces"')) return Promise.resolve('{"ok":true,"value":null}');
    lastWrite = message;
    return Promise.resolve(`{"ok":true,"value":"r${++revisions}"}`);
  },
};
// What the shell does with a write off the page's thread: the whole text, or the text assembled from pieces of
// the last one.
const applyWrite = () => {
  if (lastWrite === null) return;
  const cut = lastWrite.indexOf('\n');
  const { args } = JSON.parse(cut < 0 ? lastWrite : lastWrite.slice(0, cut));
  if (cut >= 0) written = lastWrite.slice(cut + 1);
  else if (args.pieces === undefined) written = args.contents;
  else {
    const base = Buffer.from(written);
    written = Buffer.concat(
      args.pieces.map((piece) => (typeof piece === 'string' ? Buffer.from(piece) : base.subarray(piece[0], piece[1]))),
    ).toString();
  }
  lastWrite = null;
};
let readReply = ''; // the answer to a read, made natively from the text last written
const page = { webkit: { messageHandlers: { orvantelix: host, orvantelixFrame: host } } };
const document = new EventTarget();
const run = (script) => new Function('window', 'document', 'Node', script)(page, document, {});
run(scripts[0][0]); // the page script
run(scripts[1][0]); // the relay
const bridge = page.__ORVANTELIX__;

const storage = new Map();
let savedAt = 0;
const deps = {
  isDesktopShell: () => true,
  ensureConfigDir: async () => null,
  fileExists: async () => true,
  readFile: (name) => bridge.invoke('plugin:fs|read_text_file', { path: name, baseDir: 'AppConfig' }),
  writeFile: (name, contents) => {
    written = contents;
    return bridge.invoke('plugin:fs|write_text_file', { path: name, contents, baseDir: 'AppConfig' });
  },
  revisions: {
    writeWhole: (name, contents) =>
      bridge.invoke('plugin:fs|write_text_pieces', { path: name, contents, baseDir: 'AppConfig' }),
    writePieces: (name, revision, pieces) =>
      bridge.invoke('plugin:fs|write_text_pieces', { path: name, revision, pieces, baseDir: 'AppConfig' }),
  },
  storage: () => ({
    getItem: (k) => storage.get(k) ?? null,
    setItem: (k, v) => storage.set(k, v),
    removeItem: (k) => storage.delete(k),
  }),
  now: () => (savedAt = Date.now()),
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
  applyWrite();
  edited(i);
  const save = await time(() => ide.saveIdeWorkspace(state, deps));
  applyWrite();
  // The file the shell holds is the record's two-space JSON (checked outside the timed part).
  if (written !== JSON.stringify(ide.workspaceRecord(state, savedAt), null, 2)) throw new Error('the file differs');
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
