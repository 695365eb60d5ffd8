// The assistant chat's state and its agent loop, held outside any component: the chat lives as long as the IDE
// workspace, so collapsing the panel or showing the documentation loses no reply or pending edit and can never
// start a second run. The view subscribes to it; the workspace and the provider settings are handed in as they
// change, and each run reads them when it begins.

import { type IdeWorkspace } from '../../workspace';
import {
  draftToAttachmentPart,
  chatTitleFor,
  toDraftAttachments,
  loadAiChats,
  newChatSession,
  revokeDraftAttachmentUrl,
  toLiveMessages,
  sameStoredMessages,
  saveAiChats,
  toStoredMessages,
  type AiChatsState,
  type ChatMessage,
  type ChatSession,
  type DraftAttachment,
} from '../chat/chatStore';
import {
  assistantModeOf,
  autoContinueOf,
  defaultModelKeys,
  hasConnectedProvider,
  normalizeModelKeys,
  type ModelKeys,
} from '../chat/modelKeys';
import { providerKeysOf, scrubMessages, scrubSessions } from '../chat/scrubKeys';
import { buildAssistantSystemPrompt, maxAgentTurns, shouldContinueAgent, type AssistantMode } from '../core/systemPrompt';
import { newMessageId, revokeAttachmentUrls } from '../turn/messages';
import { runAssistantTurn } from '../turn/runAssistantTurn';
import { undoSteps } from '../turn/undoSteps';
import type { AssistantTurnRequest, AssistantTurnResult, PendingFileEdit } from '../turn/turnTypes';

export const chatSaveDelayMs = 450;

export const noProviderReply =
  'Add your **Anthropic** API key (Connect model) to generate strategies and apply edits. Workspace file actions use the API from your desktop app (recommended) so keys stay on this device only.';
export const preparingStatus = 'Preparing request…';
export const resumingStatus = 'Resuming agent after accept…';
export const waitingForReviewStatus = 'Waiting for you to accept file changes…';
export const agentTurnStatus = (index: number) => `Agent turn ${index + 1}/${maxAgentTurns}…`;

export interface ChatControllerState {
  ready: boolean;
  sessions: ChatSession[];
  activeSessionId: string;
  messages: ChatMessage[];
  composerText: string;
  drafts: DraftAttachment[];
  busy: boolean;
  agentRunning: boolean;
  workStatus: string;
  pendingEdit: PendingFileEdit | null;
}

/** The workspace as the chat uses it: its state and operations as the IDE's hook gives them. */
export type ChatWorkspace = Pick<
  IdeWorkspace,
  | 'workspaceReady'
  | 'workspaceRootPath'
  | 'tabs'
  | 'folders'
  | 'activeTab'
  | 'activeTabId'
  | 'saveTabAsCopy'
  | 'updateTabContentForAi'
  | 'ensureFolderPathFromRoot'
  | 'handleSelect'
  | 'setAiLineHighlight'
  | 'clearAiLineHighlight'
  | 'syncWorkspaceToSnapshot'
  | 'refreshWorkspaceFromDiskNow'
  | 'updateTabContent'
  | 'deleteTab'
>;

export interface ChatControllerDeps {
  loadChats?: () => Promise<AiChatsState>;
  saveChats?: (state: AiChatsState) => Promise<void>;
  runTurn?: (request: AssistantTurnRequest) => Promise<AssistantTurnResult>;
  warmSystemPrompt?: () => Promise<unknown>;
  /** Extra request fields for every turn (a test's provider, for instance). */
  turnExtras?: Partial<AssistantTurnRequest>;
}

export interface ChatController {
  getState(): ChatControllerState;
  subscribe(listener: () => void): () => void;
  /** Loads the saved chats once, on the view's first showing. */
  start(): void;
  setWorkspace(workspace: ChatWorkspace): void;
  setModelKeys(keys: ModelKeys): void;
  canSend(): boolean;
  setComposerText(text: string): void;
  addFiles(files: Iterable<File> | ArrayLike<File> | null | undefined): void;
  removeAttachment(id: string): void;
  sendMessage(): Promise<void>;
  stopAgent(): void;
  acceptPendingEdit(): Promise<void>;
  undoPendingEdit(): Promise<void>;
  startNewChat(): void;
  selectChat(id: string): void;
  deleteChat(id: string): void;
  /** The mode change as the settings record it: chat and plan switch Auto off. */
  modelKeysForMode(mode: AssistantMode): ModelKeys;
  modelKeysForAuto(enabled: boolean): ModelKeys;
  /** Writes a waiting save at once (sign-out, page unload, program close). */
  flush(): Promise<void>;
  /** Ends the controller: the waiting save is written, object URLs are released. */
  dispose(): Promise<void>;
}

export function createChatController({
  loadChats = () => loadAiChats(),
  saveChats = (state) => saveAiChats(state),
  runTurn = runAssistantTurn,
  warmSystemPrompt = buildAssistantSystemPrompt,
  turnExtras = {},
}: ChatControllerDeps = {}): ChatController {
  let state: ChatControllerState = {
    ready: false,
    sessions: [],
    activeSessionId: '',
    messages: [],
    composerText: '',
    drafts: [],
    busy: false,
    agentRunning: false,
    workStatus: '',
    pendingEdit: null,
  };
  const listeners = new Set<() => void>();
  let workspace: ChatWorkspace | undefined;
  let modelKeys: ModelKeys = defaultModelKeys();
  let started = false;
  let disposed = false;
  let stopFlag = false;
  let resumeMark = false;
  let pausedBatchSize = 0;
  let saveTimer: ReturnType<typeof setTimeout> | undefined;
  let turnUnderWay: Promise<unknown> | null = null;

  const emit = () => {
    for (const listener of [...listeners]) listener();
  };

  /** Commits a change; a change of the chats keeps the active session current and restarts the save wait. */
  const commit = (change: Partial<ChatControllerState>) => {
    // A key echoed in a reply, or pasted into a message, is never shown or saved.
    if (change.messages !== undefined)
      change = { ...change, messages: scrubMessages(change.messages, providerKeysOf(modelKeys)) };
    let next = { ...state, ...change };
    const chatsTouched = 'messages' in change || 'activeSessionId' in change || 'sessions' in change || 'ready' in change;
    if (chatsTouched && next.ready) next = withActiveSessionCurrent(next);
    const sessionsChanged =
      next.ready && (next.sessions !== state.sessions || next.activeSessionId !== state.activeSessionId || !state.ready);
    state = next;
    if (sessionsChanged) scheduleSave();
    emit();
  };

  /** What is saved: every chat (older ones loaded from storage too) without the keys in force. */
  const saved = (): AiChatsState => ({
    activeSessionId: state.activeSessionId,
    sessions: scrubSessions(state.sessions, providerKeysOf(modelKeys)),
  });

  const scheduleSave = () => {
    if (disposed) return;
    if (saveTimer !== undefined) clearTimeout(saveTimer);
    saveTimer = setTimeout(() => {
      saveTimer = undefined;
      void saveChats(saved());
    }, chatSaveDelayMs);
  };

  const flush = async () => {
    if (saveTimer === undefined) return;
    clearTimeout(saveTimer);
    saveTimer = undefined;
    await saveChats(saved());
  };

  const setMessages = (update: ChatMessage[] | ((messages: ChatMessage[]) => ChatMessage[])): ChatMessage[] => {
    const messages = typeof update === 'function' ? update(state.messages) : update;
    commit({ messages });
    return messages;
  };

  const endRun = () => commit({ workStatus: '', busy: false, agentRunning: false });

  const requestFor = (
    isContinuation: boolean,
    conversation: readonly ChatMessage[],
    mode: AssistantMode,
    keys: ModelKeys,
    ws: ChatWorkspace,
  ): AssistantTurnRequest => ({
    newId: newMessageId,
    isContinuation,
    assistantMode: mode,
    modelKeys: keys,
    conversation,
    workspaceReady: ws.workspaceReady,
    workspaceRootPath: ws.workspaceRootPath,
    activeTab: ws.activeTab ?? null,
    activeTabId: ws.activeTabId,
    tabs: ws.tabs,
    folders: ws.folders,
    setMessages: (update) => void setMessages(update),
    setWorkStatus: (workStatus) => commit({ workStatus }),
    setPendingFileEdit: (pendingEdit) => commit({ pendingEdit }),
    saveTabAsCopy: ws.saveTabAsCopy,
    updateTabContentForAi: ws.updateTabContentForAi,
    ensureFolderPathFromRoot: ws.ensureFolderPathFromRoot,
    handleSelect: ws.handleSelect,
    setAiLineHighlight: ws.setAiLineHighlight,
    syncWorkspaceToSnapshot: ws.syncWorkspaceToSnapshot,
    refreshWorkspaceFromDiskNow: ws.refreshWorkspaceFromDiskNow,
    deleteTab: ws.deleteTab,
    updateTabContent: ws.updateTabContent,
    currentTabs: () => workspace?.tabs ?? ws.tabs,
    ...turnExtras,
  });

  async function runAgentLoop({
    continuationOnly = false,
    conversationSnapshot,
  }: { continuationOnly?: boolean; conversationSnapshot?: ChatMessage[] } = {}): Promise<void> {
    const ws = workspace;
    if (!ws) return;
    const keys = modelKeys;
    const mode = assistantModeOf(keys);
    const auto = autoContinueOf(keys);
    const limit = mode === 'agent' ? maxAgentTurns : 1;
    let lastActionsCount = continuationOnly ? pausedBatchSize : 0;
    const first = continuationOnly ? 1 : 0;
    commit({ workStatus: continuationOnly ? resumingStatus : preparingStatus });
    const gate = (turnIndex: number) =>
      shouldContinueAgent({
        assistantMode: mode,
        agentAutoContinueEnabled: auto,
        lastActionsCount,
        turnIndex,
        cancelled: stopFlag,
        pauseForPending: false,
      });
    for (let i = first; i < limit && !stopFlag; i += 1) {
      if (i > 0) {
        if (!gate(i - 1)) return;
        commit({ workStatus: agentTurnStatus(i) });
      }
      const conversation =
        i === first && conversationSnapshot && conversationSnapshot.length > 0 ? conversationSnapshot : state.messages;
      const turn = runTurn(requestFor(i > 0, conversation, mode, keys, ws));
      turnUnderWay = turn;
      let result: AssistantTurnResult;
      try {
        result = await turn;
      } finally {
        turnUnderWay = null;
      }
      if (result.fatalError) return;
      lastActionsCount = result.actionsCount;
      if (result.pauseForPending) {
        pausedBatchSize = result.actionsCount;
        if (auto) resumeMark = true;
        commit({ workStatus: waitingForReviewStatus });
        return;
      }
      if (!gate(i)) return;
    }
  }

  const canSend = () =>
    state.ready &&
    state.pendingEdit === null &&
    !state.busy &&
    (state.composerText.trim() !== '' || state.drafts.length > 0);

  /** The active session written back from the messages, untouched when nothing changed. */
  function withActiveSessionCurrent(next: ChatControllerState): ChatControllerState {
    const index = next.sessions.findIndex((session) => session.id === next.activeSessionId);
    const session = next.sessions[index];
    if (!session) return next;
    const stored = toStoredMessages(next.messages);
    const title = chatTitleFor(session.title, stored);
    if (sameStoredMessages(session.messages, stored) && title === session.title) return next;
    const sessions = [...next.sessions];
    sessions[index] = { ...session, messages: stored, title, updatedAt: Date.now() };
    return { ...next, sessions };
  }

  /** The sessions with the active one written back and its time set to now (it rises in the history). */
  const sessionsWithActiveSaved = (): ChatSession[] =>
    state.sessions.map((session) => {
      if (session.id !== state.activeSessionId) return session;
      const stored = toStoredMessages(state.messages);
      return { ...session, messages: stored, title: chatTitleFor(session.title, stored), updatedAt: Date.now() };
    });

  const clearComposer = (): Partial<ChatControllerState> => {
    for (const draft of state.drafts) revokeDraftAttachmentUrl(draft);
    return { composerText: '', drafts: [] };
  };

  const blocked = () => state.pendingEdit !== null || state.busy;

  return {
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },

    start() {
      if (started) return;
      started = true;
      void Promise.resolve()
        .then(() => warmSystemPrompt())
        .catch((error: unknown) => console.warn('[OrvantelixAIChat] building the system prompt failed:', error));
      loadChats().then(
        (loaded) => {
          if (disposed) return;
          const active = loaded.sessions.find((session) => session.id === loaded.activeSessionId);
          commit({
            sessions: loaded.sessions,
            activeSessionId: loaded.activeSessionId,
            messages: active ? toLiveMessages(active.messages) : [],
            ready: true,
          });
        },
        (error: unknown) => {
          console.warn('[OrvantelixAIChat] loadOrvantelixAiChats failed:', error);
          if (disposed) return;
          const session = newChatSession();
          commit({ sessions: [session], activeSessionId: session.id, messages: [], ready: true });
        },
      );
    },

    setWorkspace(next) {
      workspace = next;
    },
    setModelKeys(keys) {
      modelKeys = keys;
    },

    canSend,
    setComposerText(composerText) {
      commit({ composerText });
    },
    addFiles(files) {
      const list = files ? Array.from(files as ArrayLike<File>) : [];
      if (list.length === 0) return;
      commit({ drafts: [...state.drafts, ...toDraftAttachments(list)] });
    },
    removeAttachment(id) {
      const draft = state.drafts.find((candidate) => candidate.id === id);
      if (!draft) return;
      revokeDraftAttachmentUrl(draft);
      commit({ drafts: state.drafts.filter((candidate) => candidate !== draft) });
    },

    async sendMessage() {
      // A message needs text: attachments alone are kept in the box (they never reach the provider).
      if (!canSend() || state.composerText.trim() === '') return;
      const text = state.composerText.trim();
      const parts = state.drafts.map(draftToAttachmentPart);
      commit({ composerText: '', drafts: [] });
      const user: ChatMessage = { id: newMessageId(), role: 'user', content: text };
      if (parts.length > 0) user.attachmentParts = parts;
      const snapshot = setMessages((messages) => [...messages, user]);
      if (!hasConnectedProvider(modelKeys)) {
        setMessages((messages) => [...messages, { id: newMessageId(), role: 'assistant', content: noProviderReply }]);
        return;
      }
      stopFlag = false;
      commit({ agentRunning: autoContinueOf(modelKeys), busy: true });
      try {
        await runAgentLoop({ conversationSnapshot: snapshot });
      } finally {
        endRun();
      }
    },

    stopAgent() {
      stopFlag = true;
    },

    async acceptPendingEdit() {
      const pending = state.pendingEdit;
      if (!pending) return;
      // The batch is accepted once its turn has written it to the folder and read it back.
      if (turnUnderWay) await turnUnderWay.catch(() => undefined);
      if (state.pendingEdit?.id !== pending.id) return;
      commit({ pendingEdit: null });
      workspace?.clearAiLineHighlight();
      if (!resumeMark || state.busy) return;
      resumeMark = false;
      stopFlag = false;
      commit({ agentRunning: true, busy: true });
      try {
        await runAgentLoop({ continuationOnly: true });
      } finally {
        endRun();
      }
    },

    async undoPendingEdit() {
      const pending = state.pendingEdit;
      if (!pending) return;
      if (turnUnderWay) await turnUnderWay.catch(() => undefined);
      if (state.pendingEdit?.id !== pending.id) return;
      if (workspace) undoSteps(pending.steps, workspace);
      commit({ pendingEdit: null });
      workspace?.clearAiLineHighlight();
    },

    startNewChat() {
      if (blocked() || !state.ready) return;
      const session = newChatSession();
      const sessions = [session, ...sessionsWithActiveSaved()];
      revokeAttachmentUrls(state.messages);
      commit({ ...clearComposer(), sessions, activeSessionId: session.id, messages: [] });
    },

    selectChat(id) {
      if (blocked() || id === state.activeSessionId) return;
      const chosen = state.sessions.find((session) => session.id === id);
      if (!chosen) return;
      const sessions = sessionsWithActiveSaved();
      revokeAttachmentUrls(state.messages);
      commit({ ...clearComposer(), sessions, activeSessionId: id, messages: toLiveMessages(chosen.messages) });
    },

    deleteChat(id) {
      if (blocked()) return;
      const remaining = state.sessions.filter((session) => session.id !== id);
      if (remaining.length === state.sessions.length) return;
      if (id !== state.activeSessionId) {
        commit({ sessions: remaining });
        return;
      }
      revokeAttachmentUrls(state.messages);
      if (remaining.length === 0) {
        const session = newChatSession();
        commit({ ...clearComposer(), sessions: [session], activeSessionId: session.id, messages: [] });
        return;
      }
      const next = remaining[0]!;
      commit({
        ...clearComposer(),
        sessions: remaining,
        activeSessionId: next.id,
        messages: toLiveMessages(next.messages),
      });
    },

    modelKeysForMode(mode) {
      const change: Partial<ModelKeys> = { assistantMode: mode };
      if (mode !== 'agent') change.agentAutoContinueEnabled = false;
      return normalizeModelKeys({ ...modelKeys, ...change });
    },
    modelKeysForAuto(enabled) {
      return normalizeModelKeys({ ...modelKeys, agentAutoContinueEnabled: enabled });
    },

    flush,

    async dispose() {
      disposed = true;
      await flush();
      for (const draft of state.drafts) revokeDraftAttachmentUrl(draft);
      revokeAttachmentUrls(state.messages);
      listeners.clear();
    },
  };
}
