// A page for the Files sidebar benchmark: the sidebar over a workspace of 5,000 files in 200 folders kept in
// memory, with measuring hooks on the window. Built with the gallery for the benchmark only.

import { StrictMode, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { FILES_SEARCH_DELAY_MS, FilesSidebar, OrvantelixFilesSidebarProvider } from '../ide';
import {
  OrvantelixIdeWorkspaceProvider,
  shellWorkspaceFileDeps,
  useOrvantelixIdeWorkspace,
  type IdeWorkspaceServices,
} from '../workspace';
import '../frame/styles.css';
import type { SidebarBenchHooks } from './sidebarBenchHooks';

const FOLDERS = 200;
const FILES = 5_000;

// 20 top-level folders of 9 subfolders each; every folder holds 25 files.
const folders = Array.from({ length: FOLDERS }, (_, i) => ({
  id: `f${i}`,
  name: `folder_${i}`,
  parentId: i < 20 ? null : `f${i % 20}`,
}));
const tabs = Array.from({ length: FILES }, (_, i) => ({
  tabId: `t${i}`,
  title: i % 50 === 0 ? `util_${i}.py` : `module_${i}.py`,
  content: '',
  folderId: `f${i % FOLDERS}`,
}));

const memory = new Map<string, string>();
memory.set(
  'orvantelix-ide-workspace-v1',
  JSON.stringify({
    version: 1,
    folders,
    tabs,
    activeTabId: null,
    openTabIds: [],
    workspaceRootPath: '/bench',
    savedAt: 1,
  }),
);
memory.set('orvantelix-ide-workspace-root-path', '/bench');
const storage = {
  getItem: (key: string) => memory.get(key) ?? null,
  setItem: (key: string, value: string) => void memory.set(key, value),
  removeItem: (key: string) => void memory.delete(key),
};
const services: IdeWorkspaceServices = {
  files: { ...shellWorkspaceFileDeps, isDesktopShell: () => false, storage: () => storage },
  store: { alert: () => undefined, isDesktopShell: () => false, removeEditorState: () => undefined },
};

const nextFrame = () => new Promise<number>((resolve) => requestAnimationFrame(resolve));
const afterPaint = () =>
  new Promise<number>((resolve) => requestAnimationFrame(() => setTimeout(() => resolve(performance.now()), 0)));
// The tree puts only the rows in view in the page; it tells how many rows it holds in all.
const rowCount = () => Number(document.querySelector('[data-testid="ide-files-tree"]')?.getAttribute('data-row-count') ?? 0);
const drawnRows = () => document.querySelectorAll('[data-testid="ide-file-row"], [data-testid="ide-folder"]').length;

/** The time of the first paint after the tree holds `expected` rows and has drawn those in view. */
async function untilRows(expected: number): Promise<number> {
  for (;;) {
    await nextFrame();
    if (rowCount() === expected && drawnRows() > 0) return afterPaint();
  }
}

function Bench({ hooks }: { hooks: SidebarBenchHooks }) {
  const workspace = useOrvantelixIdeWorkspace();
  const [shown, setShown] = useState(false);
  hooks.ready = workspace.workspaceReady && workspace.tabs.length === FILES;
  hooks.mount = async () => {
    const started = performance.now();
    setShown(true);
    return (await untilRows(FILES + FOLDERS)) - started;
  };
  hooks.unmount = async () => {
    setShown(false);
    await afterPaint();
  };
  return shown ? <FilesSidebar /> : null;
}

const hooks: SidebarBenchHooks = {
  ready: false,
  files: FILES,
  folders: FOLDERS,
  mount: async () => 0,
  unmount: async () => undefined,
  search: async (text, expectedRows) => {
    const field = document.querySelector<HTMLInputElement>('input[placeholder="Search files…"]');
    if (field === null) throw new Error('no search field');
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')?.set;
    setValue?.call(field, text);
    field.dispatchEvent(new Event('input', { bubbles: true }));
    const delayEnds = performance.now() + FILES_SEARCH_DELAY_MS;
    return (await untilRows(expectedRows)) - delayEnds;
  },
  rows: rowCount,
  drawnRows,
  scrollToEnd: async () => {
    const tree = document.querySelector('[data-testid="ide-files-tree"]');
    const scroller = tree?.parentElement;
    if (!tree || !scroller) return null;
    scroller.scrollTop = scroller.scrollHeight;
    await nextFrame();
    await afterPaint();
    const titles = tree.querySelectorAll('[data-testid="ide-file-title"]');
    return titles[titles.length - 1]?.textContent ?? null;
  },
};
(window as unknown as { sidebarBench: SidebarBenchHooks }).sidebarBench = hooks;

createRoot(document.getElementById('root') as HTMLElement).render(
  <StrictMode>
    <OrvantelixIdeWorkspaceProvider services={services}>
      <OrvantelixFilesSidebarProvider>
        <Bench hooks={hooks} />
      </OrvantelixFilesSidebarProvider>
    </OrvantelixIdeWorkspaceProvider>
  </StrictMode>,
);
