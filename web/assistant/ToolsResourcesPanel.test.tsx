import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { Profiler, type ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  noWorkspaceDisk,
  OrvantelixIdeWorkspaceProvider,
  OrvantelixRightSidebarProvider,
  useIdeWorkspaceActions,
  WORKSPACE_ROOT_PATH_KEY,
  type IdeWorkspaceActions,
  type IdeWorkspaceServices,
} from '../workspace';
import { defaultModelKeys } from './chat/modelKeys';
import { AssistantChatProvider, useChatController } from './controller/AssistantChatProvider';
import type { ChatController } from './controller/chatController';
import { defaultUiState, normalizeUiState, type ResourcePanelState, type UiStateStore } from './panel/uiState';
import { actionAnswer, scriptedProvider, type ScriptedAnswer } from './turn/testing/turnHarness';
import { ToolsResourcesPanel } from './ToolsResourcesPanel';

const services: IdeWorkspaceServices = {
  files: {
    isDesktopShell: () => false,
    ensureConfigDir: async () => undefined,
    fileExists: async () => false,
    readFile: () => Promise.reject(new Error('no file')),
    writeFile: async () => undefined,
    storage: () => window.localStorage,
    now: () => Date.now(),
    warnUser: () => undefined,
  },
  store: { alert: () => undefined, isDesktopShell: () => false, removeEditorState: () => undefined },
  disk: () => noWorkspaceDisk,
};

function memoryUiStore(stored: unknown) {
  const saves: ResourcePanelState[] = [];
  const store: UiStateStore = {
    loadUiState: async () => normalizeUiState(stored),
    saveUiState: async (state) => void saves.push(normalizeUiState(state)),
  };
  return { store, saves };
}

let controller: ChatController | undefined;
let workspace: IdeWorkspaceActions | undefined;
let panelDraws = 0;
function Probe() {
  controller = useChatController();
  workspace = useIdeWorkspaceActions();
  return null;
}

function mount(stored: unknown, answers: ScriptedAnswer[] = []) {
  const ui = memoryUiStore(stored);
  const provider = scriptedProvider(answers);
  const saveChats = vi.fn(async () => undefined);
  const tree = (children: ReactNode) => (
    <OrvantelixIdeWorkspaceProvider services={services}>
      <AssistantChatProvider
        deps={{
          loadChats: async () => ({
            activeSessionId: 's1',
            sessions: [{ id: 's1', title: 'New chat', createdAt: 1, updatedAt: 1, messages: [] }],
          }),
          saveChats,
          warmSystemPrompt: async () => undefined,
          turnExtras: { sendMessages: provider.send, systemPrompt: async () => 'CORE', inDesktopShell: () => false },
        }}
      >
        <OrvantelixRightSidebarProvider>{children}</OrvantelixRightSidebarProvider>
      </AssistantChatProvider>
    </OrvantelixIdeWorkspaceProvider>
  );
  render(
    tree(
      <>
        <Probe />
        <Profiler id="panel" onRender={() => void panelDraws++}>
          <ToolsResourcesPanel uiStore={ui.store} />
        </Profiler>
      </>,
    ),
  );
  return { ui, provider };
}

const settle = () => act(async () => void (await new Promise((resolve) => setTimeout(resolve, 0))));
const toggle = async (label: 'Expand sidebar' | 'Collapse sidebar') => {
  fireEvent.click(screen.getByRole('button', { name: label }));
  await settle();
};

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem(WORKSPACE_ROOT_PATH_KEY, '/home/u/strategies');
});
afterEach(() => {
  cleanup();
  controller = undefined;
  workspace = undefined;
  panelDraws = 0;
});

describe('ToolsResourcesPanel', () => {
  it('starts collapsed on the documentation and writes the loaded record back at once', async () => {
    const { ui } = mount(null);
    await settle();
    expect(screen.getByRole('button', { name: 'Expand sidebar' })).toBeTruthy();
    expect(screen.queryByRole('tablist')).toBeNull();
    expect(ui.saves).toEqual([defaultUiState()]);
    await toggle('Expand sidebar');
    const docs = screen.getByRole('tab', { name: 'Documentation' });
    expect(docs.getAttribute('aria-selected')).toBe('true');
    expect(screen.getByRole('tabpanel').getAttribute('aria-labelledby')).toBe('resource-tab-docs');
    expect(screen.getByPlaceholderText('Search documentation…')).toBeTruthy();
  });

  it('reads the older assistant tab name and writes it back under the new one', async () => {
    const { ui } = mount({ resourceTab: 'copilot' });
    await settle();
    expect(ui.saves[0]?.resourceTab).toBe('orvantelixAi');
    await toggle('Expand sidebar');
    expect(screen.getByRole('tab', { name: 'Orvantelix AI' }).getAttribute('aria-selected')).toBe('true');
    expect(screen.getByTestId('assistant-chat')).toBeTruthy();
  });

  it('saves each choice at once, and collapsing and expanding keeps the tab and the article', async () => {
    const { ui } = mount(null);
    await settle();
    await toggle('Expand sidebar');
    fireEvent.click(screen.getByRole('tab', { name: 'Orvantelix AI' }));
    fireEvent.click(screen.getByRole('tab', { name: 'Documentation' }));
    expect(ui.saves.map((s) => s.resourceTab)).toEqual(['documentation', 'orvantelixAi', 'documentation']);
    fireEvent.click(screen.getAllByRole('button', { name: /OHLCV/i })[0]!);
    expect(ui.saves.at(-1)?.docsActiveDocumentId).toBe('ohlcv');
    await toggle('Collapse sidebar');
    await toggle('Expand sidebar');
    expect(screen.getByRole('tab', { name: 'Documentation' }).getAttribute('aria-selected')).toBe('true');
    expect(screen.queryByPlaceholderText('Search documentation…')).toBeNull();
  });

  it('typing in a file redraws nothing of the open chat; a new file name reaches it', async () => {
    mount({ resourceTab: 'orvantelixAi' });
    await settle();
    await toggle('Expand sidebar');
    await settle();
    expect(screen.getByTestId('assistant-chat')).toBeTruthy();
    const id = workspace!.getState().activeTabId as string;
    const drawn = panelDraws;

    for (const text of ['a', 'ab', 'abc']) act(() => workspace!.updateTabContent(id, text));
    expect(workspace!.getState().tabs[0]?.content).toBe('abc');
    expect(panelDraws).toBe(drawn);

    act(() => void workspace!.renameTab(id, 'signals.py'));
    expect(panelDraws).toBeGreaterThan(drawn);
  });

  it('collapsing during a run keeps the reply and the pending edit, and starts no second run', async () => {
    let release: () => void = () => undefined;
    const hold = new Promise<void>((resolve) => (release = resolve));
    const text = actionAnswer('Created the module.', { type: 'create', fileName: 'mod.py', content: 'X = 1\n' });
    const { provider } = mount(
      { resourceTab: 'orvantelixAi', orvantelixAiModelKeys: { ...defaultModelKeys(), anthropic: 'sk-test' } },
      [{ text, hold }],
    );
    await settle();
    await toggle('Expand sidebar');
    await settle();
    await act(async () => {
      controller!.setComposerText('Make a module');
      void controller!.sendMessage();
    });
    await toggle('Collapse sidebar');
    // The tool is removed once its content has faded out.
    await waitFor(() => expect(screen.queryByTestId('assistant-chat')).toBeNull());
    await act(async () => {
      release();
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    await toggle('Expand sidebar');
    await settle();
    const chat = screen.getByTestId('assistant-chat');
    expect(within(chat).getByText('Created the module.', { exact: false })).toBeTruthy();
    expect(within(chat).getByRole('button', { name: 'Accept' })).toBeTruthy();
    expect(provider.requests).toHaveLength(1);
  });
});
