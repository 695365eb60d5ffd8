// The workspace folder with 500 files of 20 KB on a real disk: wall time and bytes written of a save after one
// edit (the workspace file, then the mirror) and of a focus resync with nothing changed (mirror, then a read
// of the whole folder and the save of the workspace file). The interface's own modules, loaded through Vite;
// the shell's file service is the browser tests' one, answering from a temporary folder with Node's fs.
//
//   node bench/ide-workspace/folder.mjs <runs> <files> <bytes per file>
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { desktopFileDeps, startVite, workspaceFolders, workspaceTabs } from './workload.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const [runs, files, bytes] = process.argv.slice(2).map(Number);

const server = await startVite();
const load = (p) => server.ssrLoadModule(p);
const shell = await load('/frame/shell/index.ts');
const { createWorkspaceStore, emptyWorkspaceState } = await load('/workspace/model/workspaceStore.ts');
const { createWorkspaceMirror } = await load('/workspace/model/workspaceMirror.ts');
const { shellWorkspaceFs } = await load('/workspace/model/diskAccess.ts');
const { saveIdeWorkspace, shellWorkspaceFileDeps } = await load('/workspace/model/workspaceFile.ts');
const { shellFiles } = await load(path.resolve(here, '../../tests/support/shellFiles.ts'));

const temp = mkdtempSync(path.join(os.tmpdir(), 'orv-bench-ws-'));
const ROOT = '/home/user/strategies';
const disk = shellFiles(temp);
mkdirSync(disk.real(ROOT), { recursive: true });
const written = { files: 0, bytes: 0, workspaceFileBytes: 0 };
for (const [key, answer] of Object.entries(disk.answers)) {
  shell.browserShell().handle(key, (args) => {
    if (key === 'plugin:fs|write_text_file' || key === 'plugin:fs|write_text_pieces') {
      // What the page handed over: the whole text, or the literal pieces of a write of what changed.
      const sent = Array.isArray(args.pieces)
        ? args.pieces.filter((piece) => typeof piece === 'string').join('')
        : args.contents;
      const size = Buffer.byteLength(String(sent));
      if (String(args.path).startsWith(`${ROOT}/`)) {
        written.files += 1;
        written.bytes += size;
      } else written.workspaceFileBytes += size;
    }
    return answer(args);
  });
}

const tabs = workspaceTabs(files, bytes);
let ids = 0;
const fileDeps = desktopFileDeps(shellWorkspaceFileDeps);
const store = createWorkspaceStore(
  {
    ...emptyWorkspaceState(ROOT),
    workspaceReady: true,
    tabs,
    folders: workspaceFolders,
    openTabIds: tabs.slice(0, 20).map((t) => t.tabId),
    activeTabId: tabs[0].tabId,
  },
  { alert: () => undefined, isDesktopShell: () => true, removeEditorState: () => undefined },
);
const mirror = createWorkspaceMirror(store, {
  fs: shellWorkspaceFs,
  files: fileDeps,
  isDesktopShell: () => true,
  alert: () => undefined,
  confirm: () => false,
  newTabId: () => `new-${++ids}`,
  newFolderId: () => `folder-${++ids}`,
});
store.setDisk(mirror);

const measure = async (fn) => {
  const before = { ...written };
  const started = performance.now();
  await fn();
  return {
    ms: performance.now() - started,
    files: written.files - before.files,
    bytes: written.bytes - before.bytes,
    workspaceFileBytes: written.workspaceFileBytes - before.workspaceFileBytes,
  };
};

// The first mirror writes every file; the first resync puts the tabs in the folder's order once.
const result = { first: await measure(() => mirror.mirror()), save: [], resync: [] };
result.firstResync = await measure(() => mirror.resyncWorkspaceWithDiskNow());
for (let i = 0; i < runs; i++) {
  const tab = store.getState().tabs[(i * 37) % files];
  store.updateTabContent(tab.tabId, `${tab.content}# edit ${i}\n`);
  result.save.push(
    await measure(async () => {
      await saveIdeWorkspace(store.getState(), fileDeps);
      await mirror.mirror();
    }),
  );
  result.resync.push(await measure(() => mirror.resyncWorkspaceWithDiskNow()));
}
console.log(JSON.stringify(result));
await server.close();
rmSync(temp, { recursive: true, force: true });
