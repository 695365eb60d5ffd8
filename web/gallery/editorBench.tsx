// A page for the editor benchmark: the IDE's editor over a large generated Python file in a workspace kept in
// memory, with measuring hooks on the window; with `?tabs=N` the whole workbench over that file and N more
// files in twenty folders, all open; with `?peer=library` or `?peer=library-in-react` the editor library alone over that file. Built with the
// gallery for the benchmark only.

import { syntaxParserRunning } from '@codemirror/language';
import { getSearchQuery, SearchQuery, setSearchQuery } from '@codemirror/search';
import { EditorView } from '@codemirror/view';
import { python } from '@codemirror/lang-python';
import { basicSetup } from '@uiw/react-codemirror';
import { StrictMode, useState } from 'react';
import { createRoot } from 'react-dom/client';
import {
  computeSearchStatistics,
  IdeCodeEditor,
  IdeWorkbench,
  OrvantelixOutputPanelProvider,
  searchStatisticsText,
} from '../ide';
import {
  OrvantelixIdeWorkspaceProvider,
  shellWorkspaceFileDeps,
  useOrvantelixIdeWorkspace,
  useIdeWorkspaceNames,
  type IdeWorkspaceServices,
} from '../workspace';
import '../frame/styles.css';
import { completionTimes, indexMergeTimes } from './completionBench';
import type { EditorBenchHooks } from './editorBenchHooks';

/** One function of about 100 characters with one "return" line. */
const block = (i: number) =>
  `def scaled_${i}(value, scale=2):\n    result = value * scale + ${i % 97}\n    return result\n\n`;

/** A Python text of at least the given size. */
function largePython(bytes: number): string {
  const parts: string[] = [];
  let length = 0;
  for (let i = 0; length < bytes; i++) {
    const text = block(i);
    parts.push(text);
    length += text.length;
  }
  return parts.join('');
}

const params = new URLSearchParams(window.location.search);
const text = largePython(Number(params.get('bytes') ?? 5 * 1024 * 1024));
const extraTabs = Number(params.get('tabs') ?? 0);

const FOLDERS = 20;
const folders =
  extraTabs > 0 ? Array.from({ length: FOLDERS }, (_, i) => ({ id: `f${i}`, name: `pkg_${i}`, parentId: null })) : [];
const tabs = [
  { tabId: 'large', title: 'large.py', content: text, folderId: null },
  ...Array.from({ length: extraTabs }, (_, i) => ({
    tabId: `t${i}`,
    title: `module_${i}.py`,
    content: largePython(1500),
    folderId: `f${i % FOLDERS}`,
  })),
];

const memory = new Map<string, string>();
memory.set(
  'orvantelix-ide-workspace-v1',
  JSON.stringify({
    version: 1,
    folders,
    tabs,
    activeTabId: 'large',
    openTabIds: tabs.map((tab) => tab.tabId),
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

function Bench({ hooks }: { hooks: EditorBenchHooks }) {
  const workspace = useOrvantelixIdeWorkspace();
  const [shown, setShown] = useState(false);
  const tab = workspace.activeTab;
  hooks.ready = workspace.workspaceReady && tab !== undefined;
  hooks.mount = async () => {
    const started = performance.now();
    setShown(true);
    for (;;) {
      await nextFrame();
      if (document.querySelector('.cm-content .cm-line') !== null) break;
    }
    return (await afterPaint()) - started;
  };
  hooks.unmount = async () => {
    setShown(false);
    await afterPaint();
  };
  return (
    <div style={{ height: '100%' }}>
      {shown && tab !== undefined ? (
        <IdeCodeEditor
          key={tab.tabId}
          tabId={tab.tabId}
          value={tab.content}
          onChange={(next) => workspace.updateTabContent(tab.tabId, next)}
        />
      ) : null}
    </div>
  );
}

/** The whole workbench, as the IDE page shows it. */
function WorkbenchBench({ hooks }: { hooks: EditorBenchHooks }) {
  // It reads no text, as the IDE page around the workbench does: a keystroke redraws no more than there.
  const { workspaceReady, activeTabId, tabs, openTabIds } = useIdeWorkspaceNames();
  hooks.ready = workspaceReady && tabs.some((tab) => tab.tabId === activeTabId);
  hooks.openTabs = openTabIds.length;
  return (
    <div style={{ height: 800, width: 1280, display: 'flex', flexDirection: 'column' }}>
      <OrvantelixOutputPanelProvider>
        <IdeWorkbench />
      </OrvantelixOutputPanelProvider>
    </div>
  );
}

const keystrokes: number[] = [];
window.addEventListener(
  'keydown',
  () => {
    const started = performance.now();
    void afterPaint().then((painted) => keystrokes.push(painted - started));
  },
  true,
);

const view = () => {
  const dom = document.querySelector<HTMLElement>('.cm-editor');
  const found = dom === null ? null : EditorView.findFromDOM(dom);
  if (found === null) throw new Error('no editor');
  return found;
};

const hooks: EditorBenchHooks = {
  ready: false,
  bytes: text.length,
  openTabs: 0,
  lines: text.split('\n').length,
  mount: async () => 0,
  unmount: async () => undefined,
  takeKeystrokes: () => keystrokes.splice(0),
  statistics(search) {
    const editor = view();
    editor.dispatch({ effects: setSearchQuery.of(new SearchQuery({ search })) });
    const started = performance.now();
    const counted = computeSearchStatistics(editor.state, getSearchQuery(editor.state));
    const ms = performance.now() - started;
    return { ms, text: searchStatisticsText(counted) };
  },
  matchingLines: (search) => text.split('\n').filter((line) => line.includes(search)).length,
  parseIdle: () => !syntaxParserRunning(view()),
  completionTimes,
  indexMergeTimes,
};
(window as unknown as { editorBench: EditorBenchHooks }).editorBench = hooks;

const root = document.getElementById('root');
if (!root) throw new Error('The bench page has no #root element');
const peer = params.get('peer');
if (peer !== null) {
  // The peers of the keystroke figures: the editor library alone, with its standard setup and the Python
  // language, over the same text, in a scroller of the workbench's height as the IDE's editor is; plainly in
  // the page (`library`), or inside a React root as every page of the interface is (`library-in-react`), whose
  // listeners make the browser run the library's reading of a typed character inside its own input event.
  root.style.height = '800px';
  const mount = (parent: HTMLElement) =>
    new EditorView({
      doc: text,
      extensions: [basicSetup({ tabSize: 4 }), python(), EditorView.theme({ '&': { height: '100%' } })],
      parent,
    });
  if (peer === 'library-in-react') {
    const host = (element: HTMLDivElement | null) => {
      if (element !== null && element.firstChild === null) mount(element);
    };
    createRoot(root).render(<div ref={host} style={{ height: '100%' }} />);
  } else mount(root);
  hooks.ready = true;
} else
  createRoot(root).render(
    <StrictMode>
      <OrvantelixIdeWorkspaceProvider services={services}>
        {extraTabs > 0 ? <WorkbenchBench hooks={hooks} /> : <Bench hooks={hooks} />}
      </OrvantelixIdeWorkspaceProvider>
    </StrictMode>,
  );
