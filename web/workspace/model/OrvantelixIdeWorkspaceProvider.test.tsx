import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { browserShell, resetBrowserShell, signOut } from '../../frame';
import { installServiceDoubles, type ServiceDoubles } from '../../frame/shell/testing/serviceDoubles';
import {
  OrvantelixIdeWorkspaceProvider,
  TAB_DRAG_DISTANCE_PX,
  useIdeWorkspaceActions,
  useIdeWorkspaceNames,
  useIdeWorkspaceSelector,
  useLiveIdeWorkspace,
  useOrvantelixIdeWorkspace,
  type IdeWorkspace,
  type IdeWorkspaceNames,
  type IdeWorkspaceServices,
} from './OrvantelixIdeWorkspaceProvider';
import {
  resetWorkspaceFileState,
  shellWorkspaceFileDeps,
  WORKSPACE_FILE_NAME,
  WORKSPACE_FALLBACK_KEY,
  WORKSPACE_ROOT_PATH_KEY,
} from './workspaceFile';
import { noWorkspaceDisk } from './workspaceStore';

let doubles: ServiceDoubles;
let current: IdeWorkspace | null = null;
const mirror = vi.fn(async () => undefined);
const services: IdeWorkspaceServices = {
  files: { ...shellWorkspaceFileDeps, isDesktopShell: () => true, warnUser: () => undefined },
  store: { alert: () => undefined, isDesktopShell: () => true, removeEditorState: () => undefined },
  disk: () => ({ ...noWorkspaceDisk, mirror }),
};

function Probe() {
  current = useOrvantelixIdeWorkspace();
  return null;
}
const workspace = () => current as IdeWorkspace;
const filePath = () => `${doubles.configDir}/${WORKSPACE_FILE_NAME}`;
const workspaceWrites = () =>
  browserShell().calls.filter(
    (call) =>
      (call.key === 'plugin:fs|write_text_file' || call.key === 'plugin:fs|write_text_pieces') &&
      call.args.path === WORKSPACE_FILE_NAME,
  );
const stored = () => JSON.parse(doubles.text(filePath()) as string) as { tabs: { content: string }[] };

async function mountReady() {
  const view = render(
    <OrvantelixIdeWorkspaceProvider services={services}>
      <Probe />
    </OrvantelixIdeWorkspaceProvider>,
  );
  await act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });
  expect(workspace().workspaceReady).toBe(true);
  return view;
}

beforeEach(() => {
  vi.useFakeTimers();
  resetBrowserShell();
  resetWorkspaceFileState();
  doubles = installServiceDoubles(browserShell());
  localStorage.clear();
  localStorage.setItem(WORKSPACE_ROOT_PATH_KEY, '/home/u/strategies');
  mirror.mockClear();
  current = null;
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('OrvantelixIdeWorkspaceProvider', () => {
  it('throws outside the provider', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(() => render(<Probe />)).toThrow('useOrvantelixIdeWorkspace must be used within OrvantelixIdeWorkspaceProvider');
  });

  it('loads the default file, then a burst of edits gives one write 650 ms after the last, then the mirror', async () => {
    await mountReady();
    expect(workspace().openTabs.map((tab) => tab.title)).toEqual(['untitled_1.py']);
    expect(workspace().activeTab?.title).toBe('untitled_1.py');
    expect(workspace().tabStripSensors[0]?.options).toEqual({ activationConstraint: { distance: TAB_DRAG_DISTANCE_PX } });
    expect(TAB_DRAG_DISTANCE_PX).toBe(8);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(650);
    });
    expect(workspaceWrites()).toHaveLength(1);
    expect(mirror).toHaveBeenCalledTimes(1);

    const id = workspace().activeTabId as string;
    // An edit keeps the strip's sensor list, so that the tab strip's drag context is not redrawn per keystroke.
    const sensors = workspace().tabStripSensors;
    for (let i = 1; i <= 5; i++) {
      act(() => workspace().updateTabContent(id, `x = ${i}`));
      await act(async () => {
        await vi.advanceTimersByTimeAsync(200);
      });
      expect(workspace().tabStripSensors).toBe(sensors);
    }
    expect(workspaceWrites()).toHaveLength(1);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(449);
    });
    expect(workspaceWrites()).toHaveLength(1);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1);
    });
    expect(workspaceWrites()).toHaveLength(2);
    expect(stored().tabs[0]?.content).toBe('x = 5');
    expect(mirror).toHaveBeenLastCalledWith(workspace().tabs, [], '/home/u/strategies');
  });

  it('sign-out during the wait writes the edit before the storage is cleared', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    await mountReady();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(650);
    });
    const id = workspace().activeTabId as string;
    act(() => workspace().updateTabContent(id, 'edited before sign-out'));
    let atClear: string | undefined;
    vi.spyOn(Storage.prototype, 'clear').mockImplementation(() => {
      atClear = stored().tabs[0]?.content;
    });
    await act(async () => {
      await signOut(
        () => undefined,
        () => undefined,
      );
    });
    expect(atClear).toBe('edited before sign-out');
    expect(workspaceWrites()).toHaveLength(2);
  });

  it('the provider ending writes a pending save; the page going away copies it to browser storage at once', async () => {
    const view = await mountReady();
    const id = workspace().activeTabId as string;
    act(() => workspace().updateTabContent(id, 'at pagehide'));
    window.dispatchEvent(new Event('pagehide'));
    const copy = JSON.parse(localStorage.getItem(WORKSPACE_FALLBACK_KEY) as string) as {
      tabs: { content: string }[];
      savedAt: number;
    };
    expect(copy.tabs[0]?.content).toBe('at pagehide');
    expect(typeof copy.savedAt).toBe('number');
    expect(workspaceWrites()).toHaveLength(0);

    act(() => workspace().updateTabContent(id, 'at unmount'));
    view.unmount();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(workspaceWrites()).toHaveLength(1);
    expect(stored().tabs[0]?.content).toBe('at unmount');
    expect(localStorage.getItem(WORKSPACE_FALLBACK_KEY)).toBeNull();
  });

  it('a reload restores files, folders, the open list and the active tab', async () => {
    const view = await mountReady();
    act(() => {
      workspace().addFolder('lib');
      workspace().addTab(null, 'second.py');
    });
    const lib = workspace().folders[0]?.id as string;
    act(() => {
      workspace().addTab(lib, 'helpers.py');
      workspace().handleSelect(workspace().tabs[1]?.tabId as string);
    });
    const before = workspace();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(650);
    });
    view.unmount();
    await mountReady();
    expect(workspace().tabs).toEqual(before.tabs);
    expect(workspace().folders).toEqual(before.folders);
    expect(workspace().openTabIds).toEqual(before.openTabIds);
    expect(workspace().activeTab?.title).toBe('second.py');
  });
});

describe('the names revision', () => {
  it("stays through edits of a file's text and changes with names, folders, the open list and the active file", async () => {
    await mountReady();
    const id = workspace().activeTabId as string;
    let revision = workspace().namesRevision;
    act(() => workspace().updateTabContent(id, 'x = 1'));
    expect(workspace().tabs[0]?.content).toBe('x = 1');
    expect(workspace().namesRevision).toBe(revision);
    for (const change of [
      () => workspace().renameTab(id, 'renamed.py'),
      () => workspace().addFolder('lib'),
      () => workspace().addTab(null, 'second.py'),
      () => workspace().handleSelect(id),
      () => workspace().closeTab(id),
    ]) {
      act(() => void change());
      expect(workspace().namesRevision).not.toBe(revision);
      revision = workspace().namesRevision;
    }
  });
});

describe('readers of parts of the workspace', () => {
  it('a text edit redraws the readers of that text only, and a reader of a derived value only when it changes', async () => {
    const renders = { names: 0, actions: 0, text: 0, long: 0 };
    const seen: { names: IdeWorkspaceNames[]; long: boolean[] } = { names: [], long: [] };
    function Names() {
      seen.names.push(useIdeWorkspaceNames());
      renders.names++;
      return null;
    }
    function Actions() {
      useIdeWorkspaceActions();
      renders.actions++;
      return null;
    }
    function Text() {
      useIdeWorkspaceSelector((state) => state.tabs[0]?.content);
      renders.text++;
      return null;
    }
    function Long() {
      seen.long.push(useIdeWorkspaceSelector((state) => (state.tabs[0]?.content.length ?? 0) > 8));
      renders.long++;
      return null;
    }
    render(
      <OrvantelixIdeWorkspaceProvider services={services}>
        <Probe />
        <Names />
        <Actions />
        <Text />
        <Long />
      </OrvantelixIdeWorkspaceProvider>,
    );
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    const id = workspace().activeTabId as string;
    const before = { ...renders };
    const names = seen.names.at(-1);
    for (const text of ['x', 'x = 1', 'x = 1 + 2', 'x = 1 + 23']) act(() => workspace().updateTabContent(id, text));
    expect(workspace().tabs[0]?.content).toBe('x = 1 + 23');
    expect(renders).toEqual({ ...before, text: before.text + 4, long: before.long + 2 });
    expect(seen.long.slice(-2)).toEqual([false, true]);
    expect(seen.names.at(-1)).toBe(names);
    expect(names?.tabs[0]?.title).toBe('untitled_1.py');

    act(() => void workspace().renameTab(id, 'main.py'));
    expect(renders.names).toBe(before.names + 1);
    expect(renders.actions).toBe(before.actions);
    expect(seen.names.at(-1)?.tabs[0]).toMatchObject({ title: 'main.py', content: 'x = 1 + 23' });
    expect(seen.names.at(-1)?.namesRevision).toBe(workspace().namesRevision);
  });

  it('the live workspace keeps its identity, is never redrawn, and every read of it sees the latest commit', async () => {
    const seen: IdeWorkspace[] = [];
    function Live() {
      seen.push(useLiveIdeWorkspace());
      return null;
    }
    render(
      <OrvantelixIdeWorkspaceProvider services={services}>
        <Probe />
        <Live />
      </OrvantelixIdeWorkspaceProvider>,
    );
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    const live = seen.at(-1) as IdeWorkspace;
    const drawn = seen.length;
    const id = workspace().activeTabId as string;

    act(() => workspace().updateTabContent(id, 'typed'));
    act(() => void workspace().renameTab(id, 'main.py'));

    expect(seen).toHaveLength(drawn);
    expect(live.activeTab).toMatchObject({ title: 'main.py', content: 'typed' });
    expect('updateTabContent' in live).toBe(true);
    // A copy taken by spreading holds the same fields as the drawn workspace, operations included.
    const copy = { ...live };
    expect(Object.keys(copy).sort()).toEqual(Object.keys(workspace()).sort());
    expect(copy.tabs).toBe(workspace().tabs);
    act(() => copy.updateTabContent(id, 'again'));
    expect(live.tabs[0]?.content).toBe('again');
  });
});

describe('the window watch of the provider', () => {
  it('resyncs once 500 ms after a burst of focus events while a folder is linked, and stops with the provider', async () => {
    const resync = vi.fn(async () => undefined);
    const watched: IdeWorkspaceServices = {
      ...services,
      disk: () => ({ ...noWorkspaceDisk, mirror, resyncWorkspaceWithDiskNow: resync }),
    };
    const view = render(
      <OrvantelixIdeWorkspaceProvider services={watched}>
        <Probe />
      </OrvantelixIdeWorkspaceProvider>,
    );
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    for (let i = 0; i < 3; i++) {
      window.dispatchEvent(new Event('focus'));
      await act(async () => {
        await vi.advanceTimersByTimeAsync(150);
      });
    }
    await act(async () => {
      await vi.advanceTimersByTimeAsync(500);
    });
    expect(resync).toHaveBeenCalledTimes(1);
    view.unmount();
    window.dispatchEvent(new Event('focus'));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1000);
    });
    expect(resync).toHaveBeenCalledTimes(1);
  });
});
