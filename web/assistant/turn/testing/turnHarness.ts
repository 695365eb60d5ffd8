// An in-memory IDE workspace and a scripted AI provider for the assistant's turn and chat tests: the workspace
// operations are the IDE's own store, the disk is a record of what was synced, and the provider plays answers
// through the same callbacks the provider client calls.

import {
  createWorkspaceStore,
  emptyWorkspaceState,
  type IdeFolder,
  type IdeTab,
  type WorkspaceStore,
} from '../../../workspace';
import type { ChatMessage } from '../../chat/chatStore';
import { defaultModelKeys, type ModelKeys } from '../../chat/modelKeys';
import type { ProviderReply, SendAnthropicOptions } from '../../core/providerClient';
import type { AssistantMode } from '../../core/systemPrompt';
import type { AssistantTurnRequest, PendingFileEdit } from '../turnTypes';

export interface MemoryWorkspace {
  store: WorkspaceStore;
  /** The tab and folder lists each disk sync was given. */
  synced: { tabs: readonly IdeTab[]; folders: readonly IdeFolder[] }[];
  refreshes: number;
  failSync?: Error;
  failRefresh?: Error;
  alerts: string[];
}

export const tab = (tabId: string, title: string, folderId: string | null = null, content = ''): IdeTab => ({
  tabId,
  title,
  content,
  folderId,
});

export const folder = (id: string, name: string, parentId: string | null = null): IdeFolder => ({ id, name, parentId });

export function memoryWorkspace(rootPath = '/work/strategies', tabs: IdeTab[] = [], folders: IdeFolder[] = []) {
  let tabCount = 0;
  let folderCount = 0;
  const workspace: MemoryWorkspace = {
    store: undefined as unknown as WorkspaceStore,
    synced: [],
    refreshes: 0,
    alerts: [],
  };
  workspace.store = createWorkspaceStore(
    { ...emptyWorkspaceState(rootPath), workspaceReady: true, tabs, folders, openTabIds: tabs.map((tab) => tab.tabId) },
    {
      alert: (message) => workspace.alerts.push(message),
      isDesktopShell: () => true,
      removeEditorState: () => undefined,
      newTabId: () => `new-tab-${(tabCount += 1)}`,
      newFolderId: () => `new-folder-${(folderCount += 1)}`,
    },
  );
  return workspace;
}

/** One answer of the scripted provider: deltas played in order (each carrying the whole text so far). */
export interface ScriptedAnswer {
  thinking?: string;
  text?: string;
  /** Pieces of the reply streamed before the end; by default the whole text once. */
  textPieces?: string[];
  thinkingPieces?: string[];
  /** Waits between deltas, in ms (fake timers move them on). */
  gapMs?: number;
  /** Runs before the stream ends, e.g. to type in the editor meanwhile. */
  during?: () => void;
  /** The stream fails after its deltas with this error. */
  fail?: unknown;
  /** The request fails before any delta. */
  refuse?: unknown;
  /** The stream waits for this before it ends. */
  hold?: Promise<void>;
  /** The answer passed the reply cap (the client stopped reading there). */
  tooLarge?: boolean;
}

export interface ScriptedProvider {
  send: (options: SendAnthropicOptions) => Promise<ProviderReply>;
  requests: SendAnthropicOptions[];
}

const pause = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

function accumulate(pieces: readonly string[]): string[] {
  const totals: string[] = [];
  let sum = '';
  for (const piece of pieces) totals.push((sum += piece));
  return totals;
}

export function scriptedProvider(answers: ScriptedAnswer[]): ScriptedProvider {
  const requests: SendAnthropicOptions[] = [];
  const send = async (options: SendAnthropicOptions): Promise<ProviderReply> => {
    requests.push(options);
    const answer = answers.shift() ?? { text: '{"reply":"Nothing scripted.","action":null}' };
    if (answer.refuse !== undefined) throw answer.refuse;
    const thinking = answer.thinking ?? answer.thinkingPieces?.join('') ?? '';
    const text = answer.text ?? answer.textPieces?.join('') ?? '';
    const gap = answer.gapMs ?? 0;
    for (const total of accumulate(answer.thinkingPieces ?? (thinking === '' ? [] : [thinking]))) {
      if (gap > 0) await pause(gap);
      options.onThinkingDelta?.(total);
    }
    for (const total of accumulate(answer.textPieces ?? (text === '' ? [] : [text]))) {
      if (gap > 0) await pause(gap);
      options.onTextDelta?.(total);
    }
    answer.during?.();
    if (answer.hold) await answer.hold;
    if (answer.fail !== undefined) throw answer.fail;
    const blocks: ProviderReply['assistantContentBlocks'] = [];
    if (thinking !== '') blocks.push({ type: 'thinking', thinking, signature: 'sig' });
    if (text !== '') blocks.push({ type: 'text', text });
    const reply: ProviderReply = {
      text,
      thinking,
      assistantContentBlocks: blocks,
      usage: { input_tokens: 1, output_tokens: 1 },
    };
    if (answer.tooLarge) reply.tooLarge = true;
    return reply;
  };
  return { send, requests };
}

/** An answer that ends with its action block in a json fence. */
export function actionAnswer(reply: string, action: unknown): string {
  return `${reply}\n\n\`\`\`json\n${JSON.stringify({ reply, action })}\n\`\`\``;
}

export interface TurnRecorder {
  messages: ChatMessage[];
  statuses: string[];
  /** Every hand-over to the Accept/Undo bar; null takes it back. */
  pending: (PendingFileEdit | null)[];
  selections: { tabId: string; goToLine1: unknown }[];
}

let idCount = 0;

/** A turn request over the workspace's current state, with a chat that ends with the user's text. */
export function turnRequest(
  workspace: MemoryWorkspace,
  provider: ScriptedProvider,
  options: {
    userText?: string;
    conversation?: ChatMessage[];
    mode?: AssistantMode;
    keys?: Partial<ModelKeys>;
    isContinuation?: boolean;
    inShell?: boolean;
  } = {},
): { request: AssistantTurnRequest; recorder: TurnRecorder } {
  const state = workspace.store.getState();
  const conversation = options.conversation ?? [
    { id: 'u1', role: 'user' as const, content: options.userText ?? 'Please help.' },
  ];
  const recorder: TurnRecorder = { messages: [...conversation], statuses: [], pending: [], selections: [] };
  const activeTab = state.tabs.find((tab) => tab.tabId === state.activeTabId) ?? null;
  const store = workspace.store;
  const request: AssistantTurnRequest = {
    newId: () => `id-${(idCount += 1)}`,
    isContinuation: options.isContinuation ?? false,
    assistantMode: options.mode ?? 'agent',
    modelKeys: { ...defaultModelKeys(), anthropic: 'sk-test', ...options.keys },
    conversation,
    workspaceReady: state.workspaceReady,
    workspaceRootPath: state.workspaceRootPath,
    activeTab,
    activeTabId: state.activeTabId,
    tabs: state.tabs,
    folders: state.folders,
    setMessages: (update) => {
      recorder.messages = update(recorder.messages);
    },
    setWorkStatus: (status) => recorder.statuses.push(status),
    setPendingFileEdit: (edit) => recorder.pending.push(edit),
    saveTabAsCopy: store.saveTabAsCopy,
    updateTabContentForAi: store.updateTabContentForAi,
    ensureFolderPathFromRoot: store.ensureFolderPathFromRoot,
    handleSelect: (tabId, select) => {
      recorder.selections.push({ tabId, goToLine1: select?.goToLine1 });
      store.handleSelect(tabId, select);
    },
    setAiLineHighlight: store.setAiLineHighlight,
    syncWorkspaceToSnapshot: async (tabs, folders) => {
      if (workspace.failSync) throw workspace.failSync;
      workspace.synced.push({ tabs, folders });
    },
    refreshWorkspaceFromDiskNow: async () => {
      if (workspace.failRefresh) throw workspace.failRefresh;
      workspace.refreshes += 1;
    },
    deleteTab: store.deleteTab,
    updateTabContent: store.updateTabContent,
    currentTabs: () => store.getState().tabs,
    sendMessages: provider.send,
    inDesktopShell: () => options.inShell ?? true,
    systemPrompt: () => Promise.resolve('CORE PROMPT'),
  };
  return { request, recorder };
}

/** The last assistant message of the recorded chat. */
export function lastAssistant(recorder: TurnRecorder): ChatMessage | undefined {
  return [...recorder.messages].reverse().find((message) => message.role === 'assistant');
}

/** The memory workspace as the IDE's hook shows it: state read live, the store's operations and the disk record. */
export function workspaceView(workspace: MemoryWorkspace) {
  const { store } = workspace;
  return {
    get workspaceReady() {
      return store.getState().workspaceReady;
    },
    get workspaceRootPath() {
      return store.getState().workspaceRootPath;
    },
    get tabs() {
      return store.getState().tabs;
    },
    get folders() {
      return store.getState().folders;
    },
    get activeTabId() {
      return store.getState().activeTabId;
    },
    get activeTab() {
      const state = store.getState();
      return state.tabs.find((t) => t.tabId === state.activeTabId);
    },
    saveTabAsCopy: store.saveTabAsCopy,
    updateTabContentForAi: store.updateTabContentForAi,
    ensureFolderPathFromRoot: store.ensureFolderPathFromRoot,
    handleSelect: store.handleSelect,
    setAiLineHighlight: store.setAiLineHighlight,
    clearAiLineHighlight: store.clearAiLineHighlight,
    updateTabContent: store.updateTabContent,
    deleteTab: store.deleteTab,
    syncWorkspaceToSnapshot: async (tabs: readonly IdeTab[], folders: readonly IdeFolder[]) => {
      if (workspace.failSync) throw workspace.failSync;
      workspace.synced.push({ tabs, folders });
    },
    refreshWorkspaceFromDiskNow: async () => {
      if (workspace.failRefresh) throw workspace.failRefresh;
      workspace.refreshes += 1;
    },
  };
}
