// What a keystroke redraws: the whole workbench over a workspace of several files, typed into through its
// editor. Only what shows the file's text is redrawn; the tab strip, the files sidebar and the readers of
// names never are, while a rename still reaches them.

import { EditorView } from '@codemirror/view';
import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import { Profiler, type ReactNode } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { browserShell, resetBrowserShell } from '../../frame';
import { installServiceDoubles } from '../../frame/shell/testing/serviceDoubles';
import { FilesSidebar, OrvantelixFilesSidebarProvider } from '../FilesSidebar';
import { OrvantelixOutputPanelProvider } from '../output/OutputPanelProvider';
import {
  OrvantelixIdeWorkspaceProvider,
  useIdeWorkspaceActions,
  useIdeWorkspaceNames,
  useIdeWorkspaceSelector,
  useOrvantelixIdeWorkspace,
  type IdeWorkspaceActions,
  type IdeWorkspaceServices,
} from '../../workspace';
import { defaultStrategyTemplate } from '../../workspace';
import { resetWorkspaceFileState, shellWorkspaceFileDeps, WORKSPACE_FALLBACK_KEY } from '../../workspace';
import { IdeWorkbench } from './IdeWorkbench';
import { WorkbenchTabStrip } from './WorkbenchTabStrip';

const services: IdeWorkspaceServices = {
  files: { ...shellWorkspaceFileDeps, isDesktopShell: () => false, warnUser: () => undefined },
  store: { alert: () => undefined, isDesktopShell: () => false, removeEditorState: () => undefined },
};

const tabs = [
  { tabId: 'main', title: 'main.py', content: 'x = 1\n', folderId: null },
  { tabId: 'util', title: 'util.py', content: 'y = 2\n', folderId: 'lib' },
  { tabId: 'data', title: 'data.json', content: '{}', folderId: null },
];

let renders: Record<string, number>;
let actions: IdeWorkspaceActions | null = null;
const counted = (id: string, children: ReactNode) => (
  <Profiler id={id} onRender={() => void (renders[id] = (renders[id] ?? 0) + 1)}>
    {children}
  </Profiler>
);

function NamesReader() {
  const { tabs: named } = useIdeWorkspaceNames();
  actions = useIdeWorkspaceActions();
  return <p data-testid="names">{named.map((tab) => tab.title).join(',')}</p>;
}
function TextReader() {
  return <p data-testid="text">{useIdeWorkspaceSelector((state) => state.tabs[0]?.content)}</p>;
}
function WholeReader() {
  return <p data-testid="whole">{useOrvantelixIdeWorkspace().activeTab?.content.length}</p>;
}

const type = (text: string) => {
  const element = document.querySelector('.cm-editor');
  const view = element instanceof HTMLElement ? EditorView.findFromDOM(element) : null;
  if (view === null) throw new Error('no editor');
  const at = view.state.doc.length;
  view.dispatch({ changes: { from: at, insert: text }, selection: { anchor: at + text.length }, userEvent: 'input.type' });
};

beforeAll(() => {
  // jsdom lays nothing out; a mounted editor measures text ranges on its frames.
  const noRects = () => Object.assign([], { item: () => null }) as unknown as DOMRectList;
  Range.prototype.getClientRects ??= noRects;
  Range.prototype.getBoundingClientRect ??= () => new DOMRect();
});
beforeEach(() => {
  resetBrowserShell();
  resetWorkspaceFileState();
  installServiceDoubles(browserShell());
  localStorage.clear();
  localStorage.setItem(
    WORKSPACE_FALLBACK_KEY,
    JSON.stringify({
      version: 1,
      folders: [{ id: 'lib', name: 'lib', parentId: null }],
      tabs,
      activeTabId: 'main',
      openTabIds: ['main', 'util', 'data'],
      workspaceRootPath: '/work',
      savedAt: 1,
    }),
  );
  renders = {};
  actions = null;
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('a keystroke in the workbench', () => {
  it('redraws what shows the text, not the tab strip, the sidebar or the readers of names', async () => {
    render(
      <OrvantelixIdeWorkspaceProvider services={services}>
        <OrvantelixOutputPanelProvider>
          <OrvantelixFilesSidebarProvider>
            {counted('sidebar', <FilesSidebar />)}
            {counted('strip', <WorkbenchTabStrip onNewFile={() => undefined} />)}
            {counted('names', <NamesReader />)}
            {counted('text', <TextReader />)}
            {counted('whole', <WholeReader />)}
            <IdeWorkbench />
          </OrvantelixFilesSidebarProvider>
        </OrvantelixOutputPanelProvider>
      </OrvantelixIdeWorkspaceProvider>,
    );
    await waitFor(() => expect(document.querySelector('.cm-editor')).not.toBeNull());
    expect(screen.getByTestId('names').textContent).toBe('main.py,util.py,data.json');
    const before = { ...renders };

    for (const key of ['a', 'b', 'c']) act(() => type(key));

    expect(actions?.getState().tabs[0]?.content).toBe('x = 1\nabc');
    expect(screen.getByTestId('text').textContent).toBe('x = 1\nabc');
    expect(renders.text).toBe((before.text ?? 0) + 3);
    expect(renders.whole).toBe((before.whole ?? 0) + 3);
    expect({ sidebar: renders.sidebar, strip: renders.strip, names: renders.names }).toEqual({
      sidebar: before.sidebar,
      strip: before.strip,
      names: before.names,
    });

    // A rename reaches them all.
    act(() => void actions?.renameTab('util', 'helpers.py'));
    expect(screen.getByTestId('names').textContent).toBe('main.py,helpers.py,data.json');
    expect(screen.getAllByTitle('helpers.py').length).toBeGreaterThan(0);
    for (const id of ['sidebar', 'strip', 'names'] as const) expect(renders[id]).toBeGreaterThan(before[id] ?? 0);
  });

  it('keeps the Compile button in step with the typing', async () => {
    localStorage.setItem(
      WORKSPACE_FALLBACK_KEY,
      JSON.stringify({
        version: 1,
        folders: [],
        tabs: [{ ...tabs[0], content: '' }],
        activeTabId: 'main',
        openTabIds: ['main'],
        workspaceRootPath: '/work',
        savedAt: 1,
      }),
    );
    render(
      <OrvantelixIdeWorkspaceProvider services={services}>
        <OrvantelixOutputPanelProvider>
          {counted('names', <NamesReader />)}
          <IdeWorkbench />
        </OrvantelixOutputPanelProvider>
      </OrvantelixIdeWorkspaceProvider>,
    );
    await waitFor(() => expect(document.querySelector('.cm-editor')).not.toBeNull());
    const compile = () => screen.getByRole<HTMLButtonElement>('button', { name: 'Compile runnable bundle' });
    expect(compile().disabled).toBe(true);
    const namesBefore = renders.names;
    act(() => type(defaultStrategyTemplate));
    expect(compile().disabled).toBe(false);
    expect(actions?.getState().tabs[0]?.content).toBe(defaultStrategyTemplate);
    expect(renders.names).toBe(namesBefore);
  });
});
