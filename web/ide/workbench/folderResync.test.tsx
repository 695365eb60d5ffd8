// The workbench's resync with the workspace folder against a slow disk: the user moves the cursor and types
// while the folder is read, and what the user did survives the result.

import { EditorView } from '@codemirror/view';
import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { browserShell, mkdir, resetBrowserShell } from '../../frame';
import { installServiceDoubles, type ServiceDoubles } from '../../frame/shell/testing/serviceDoubles';
import { IdeCodeEditor } from '../editor/IdeCodeEditor';
import { shellWorkspaceFs } from '../../workspace';
import {
  OrvantelixIdeWorkspaceProvider,
  useOrvantelixIdeWorkspace,
  type IdeWorkspace,
  type IdeWorkspaceServices,
} from '../../workspace';
import { defaultStrategyTemplate } from '../../workspace';
import { slowListing } from '../../workspace/model/testing/workspaceFixtures';
import { resetWorkspaceFileState, shellWorkspaceFileDeps, WORKSPACE_ROOT_PATH_KEY } from '../../workspace';
import { createWorkspaceMirror, type WorkspaceMirror } from '../../workspace';
import { ActiveFileEditor } from './ActiveFileEditor';
import { useFolderResync } from './useFolderResync';

const ROOT = '/home/u/strategies';
// How long a condition may take on a loaded machine before the test fails (well within the test's own limit).
const LOADED = { timeout: 10_000 };
const DEFAULT = 'untitled_1.py';

let doubles: ServiceDoubles;
let questions: string[];
let current: IdeWorkspace | null = null;
let ids = 0;
let mirror: WorkspaceMirror | null = null;

const services = (): IdeWorkspaceServices => ({
  files: { ...shellWorkspaceFileDeps, isDesktopShell: () => true, warnUser: () => undefined },
  store: { alert: () => undefined, isDesktopShell: () => true, removeEditorState: () => undefined },
  disk: (store) =>
    (mirror = createWorkspaceMirror(store, {
      fs: shellWorkspaceFs,
      files: { ...shellWorkspaceFileDeps, isDesktopShell: () => true, warnUser: () => undefined },
      isDesktopShell: () => true,
      alert: () => undefined,
      warn: (notice) => questions.push(notice),
      newTabId: () => `tab-${++ids}`,
      newFolderId: () => `folder-${++ids}`,
    })),
});

/** Until every disk operation started so far (the resync on mount among them) has ended, and the page drew it. */
const diskIdle = () => act(() => (mirror as WorkspaceMirror).idle());

/** The workbench's part under test: the resync on mount and the editor of the active file. */
function Workbench() {
  const workspace = useOrvantelixIdeWorkspace();
  current = workspace;
  useFolderResync(workspace.workspaceReady, workspace.workspaceRootPath, workspace.resyncWorkspaceWithDiskNow, () => true);
  const tab = workspace.activeTab;
  if (!workspace.workspaceReady || tab === undefined) return null;
  return (
    <IdeCodeEditor
      key={tab.tabId}
      tabId={tab.tabId}
      value={tab.content}
      onChange={(text) => workspace.updateTabContent(tab.tabId, text)}
    />
  );
}

const workspace = () => current as IdeWorkspace;
const editor = () => {
  const element = document.querySelector('.cm-editor');
  const view = element instanceof HTMLElement ? EditorView.findFromDOM(element) : null;
  if (view === null) throw new Error('no editor');
  return view;
};
const put = (relative: string, text: string) => doubles.putText(`${ROOT}/${relative}`, text);

/** A cursor move, or typing at the cursor, as the user makes them. */
const moveTo = (line: number, column: number) => {
  const view = editor();
  view.dispatch({ selection: { anchor: view.state.doc.line(line).from + column }, userEvent: 'select' });
};
const type = (text: string) => {
  const view = editor();
  const at = view.state.selection.main.head;
  view.dispatch({ changes: { from: at, insert: text }, selection: { anchor: at + text.length }, userEvent: 'input.type' });
};
const cursor = () => {
  const view = editor();
  const head = view.state.selection.main.head;
  const line = view.state.doc.lineAt(head);
  return [line.number, head - line.from];
};
const templateLines = defaultStrategyTemplate.split('\n');

beforeAll(() => {
  // jsdom lays nothing out; a mounted editor measures text ranges on its frames.
  const noRects = () => Object.assign([], { item: () => null }) as unknown as DOMRectList;
  Range.prototype.getClientRects ??= noRects;
  Range.prototype.getBoundingClientRect ??= () => new DOMRect();
});

beforeEach(async () => {
  resetBrowserShell();
  resetWorkspaceFileState();
  doubles = installServiceDoubles(browserShell());
  localStorage.clear();
  localStorage.setItem(WORKSPACE_ROOT_PATH_KEY, ROOT);
  await mkdir(ROOT, { recursive: true });
  questions = [];
  current = null;
  mirror = null;
  ids = 0;
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('the resync with the workspace folder while the user works', () => {
  it('on mount takes in a file put in the folder, and keeps the cursor and the typing of the file being edited', async () => {
    put('outside.py', 'o = 1\n');
    const disk = slowListing(shellWorkspaceFs);
    render(
      <OrvantelixIdeWorkspaceProvider services={services()}>
        <Workbench />
      </OrvantelixIdeWorkspaceProvider>,
    );
    await act(() => disk.listing);
    expect(workspace().activeTab?.title).toBe(DEFAULT);
    act(() => {
      moveTo(2, 0);
      type('# mine\n');
    });
    const typedIn = editor();
    disk.release();
    await diskIdle();
    expect(workspace().tabs.map((t) => t.title)).toEqual(['outside.py', DEFAULT]);

    expect(workspace().activeTab?.title).toBe(DEFAULT);
    const expected = [templateLines[0], '# mine', ...templateLines.slice(1)].join('\n');
    expect(workspace().activeTab?.content).toBe(expected);
    // The editor is still the one the user typed in, at the same place.
    expect(editor()).toBe(typedIn);
    expect(editor().state.doc.toString()).toBe(expected);
    expect(cursor()).toEqual([3, 0]);
    expect(questions).toEqual([]);
    // The typing reaches the file with the next write.
    await act(async () => {
      await workspace().resyncWorkspaceWithDiskNow();
    });
    expect(doubles.text(`${ROOT}/${DEFAULT}`)).toBe(expected);
  });

  it.each([
    {
      name: 'the cursor moved: the file takes the text changed on disk, the cursor stays',
      user: () => moveTo(3, 4),
      // Changed on disk below the cursor, and above it.
      disk: (text: string) => `# header\n${text}# footer\n`,
      text: (text: string) => `# header\n${text}# footer\n`,
      cursor: [4, 4],
    },
    {
      name: 'typed at the cursor: the typing stays, at the cursor',
      user: () => {
        moveTo(2, 0);
        type('x = 1\n');
      },
      disk: (text: string) => text,
      text: (text: string) => [templateLines[0], 'x = 1', ...text.split('\n').slice(1)].join('\n'),
      cursor: [3, 0],
    },
  ])('a resync ending after the user worked: $name', async ({ user, disk: onDisk, text, cursor: expected }) => {
    render(
      <OrvantelixIdeWorkspaceProvider services={services()}>
        <Workbench />
      </OrvantelixIdeWorkspaceProvider>,
    );
    await waitFor(() => expect(doubles.text(`${ROOT}/${DEFAULT}`)).toBe(defaultStrategyTemplate), LOADED);
    await diskIdle();
    await act(async () => {
      await workspace().resyncWorkspaceWithDiskNow();
    });
    moveTo(1, 0);
    put(DEFAULT, onDisk(defaultStrategyTemplate));

    const disk = slowListing(shellWorkspaceFs);
    let done = false;
    act(() => {
      void workspace()
        .resyncWorkspaceWithDiskNow()
        .then(() => (done = true));
    });
    await act(() => disk.listing);
    const shown = editor();
    act(user);
    disk.release();
    await diskIdle();
    expect(done).toBe(true);

    expect(editor()).toBe(shown);
    const want = text(defaultStrategyTemplate);
    expect(workspace().activeTab?.content).toBe(want);
    // The editor takes a text from outside once the user paused typing.
    await waitFor(() => expect(editor().state.doc.toString()).toBe(want), LOADED);
    expect(cursor()).toEqual(expected);
    expect(questions).toEqual([]);
  });

  it('marks a file that could not be written with the reason and lets typing go on; the mark goes once it is written', async () => {
    function ActiveEditor() {
      const workspace = useOrvantelixIdeWorkspace();
      current = workspace;
      const tab = workspace.activeTab;
      if (!workspace.workspaceReady || tab === undefined) return null;
      return (
        <ActiveFileEditor
          key={tab.tabId}
          tabId={tab.tabId}
          onChange={(text) => workspace.updateTabContent(tab.tabId, text)}
        />
      );
    }
    render(
      <OrvantelixIdeWorkspaceProvider services={services()}>
        <ActiveEditor />
      </OrvantelixIdeWorkspaceProvider>,
    );
    await waitFor(() => expect(current?.activeTab?.title).toBe(DEFAULT), LOADED);
    await act(() => workspace().resyncWorkspaceWithDiskNow());
    expect(doubles.text(`${ROOT}/${DEFAULT}`)).toBe(defaultStrategyTemplate);
    act(() => {
      moveTo(1, 0);
      type('# typed\n');
    });
    const write = shellWorkspaceFs.writeTextFile;
    const refused = vi.spyOn(shellWorkspaceFs, 'writeTextFile').mockImplementation(async (path, text) => {
      if (path === `${ROOT}/${DEFAULT}`) throw new Error(`write ${path}: Permission denied`);
      return write(path, text);
    });
    await act(() => workspace().resyncWorkspaceWithDiskNow());
    expect(screen.getByRole('status').textContent).toContain(
      'could not be saved to the workspace folder (Permission denied)',
    );
    // Typing goes on while the file is marked: nothing typed after the failure is dropped.
    expect(editor().state.readOnly).toBe(false);
    act(() => type('# more\n'));
    expect(workspace().activeTab?.content).toBe(`# typed\n# more\n${defaultStrategyTemplate}`);

    refused.mockRestore();
    await act(() => workspace().resyncWorkspaceWithDiskNow());
    expect(doubles.text(`${ROOT}/${DEFAULT}`)).toBe(`# typed\n# more\n${defaultStrategyTemplate}`);
    expect(screen.queryByRole('status')).toBeNull();
  });
});
