// What both workspace measurements share: the interface's modules loaded through Vite (as the tests load them)
// and the workspace of strategy-like files.
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const web = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../web');

/**
 * A Vite server over the interface's sources (or another tree's web folder, to compare); `ssrLoadModule` gives
 * their modules.
 */
export async function startVite(root = web) {
  const { createServer } = await import(path.join(web, 'node_modules/vite/dist/node/index.js'));
  return createServer({
    root,
    configFile: false,
    logLevel: 'error',
    appType: 'custom',
    server: { middlewareMode: true, hmr: false, ws: false },
  });
}

// A strategy-like text: quotes, backslashes and line breaks, as JSON escaping meets them in real files.
function fileText(i, bytes) {
  const line = `    value_${i} = compute("signal", window=20, path="C:\\\\data\\\\x.csv")  # tuned\n`;
  return ('def on_bar(bar_index, bar):\n' + line.repeat(Math.ceil(bytes / line.length))).slice(0, bytes);
}

/** `files` tabs of `bytes` each, every second one in the folder "lib" (id "ide-folder-1"). */
export function workspaceTabs(files, bytes) {
  return Array.from({ length: files }, (_, i) => ({
    tabId: `ide-1700000000000-${i}`,
    title: `strategy_${i}.py`,
    content: fileText(i, bytes),
    folderId: i % 2 ? 'ide-folder-1' : null,
  }));
}

export const workspaceFolders = [{ id: 'ide-folder-1', name: 'lib', parentId: null }];

/** The workspace file's dependencies as in the program, with the page's storage kept in memory. */
export function desktopFileDeps(shellWorkspaceFileDeps) {
  const storage = new Map();
  return {
    ...shellWorkspaceFileDeps,
    isDesktopShell: () => true,
    storage: () => ({
      getItem: (k) => storage.get(k) ?? null,
      setItem: (k, v) => storage.set(k, v),
      removeItem: (k) => storage.delete(k),
    }),
    warnUser: () => undefined,
  };
}
