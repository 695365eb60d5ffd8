// The assistant panel for the browser tests (session bar, transcript, pending-edit bar, composer, mention menu
// and connect dialog), run by a small stand-in for the chat controller: it keeps the text, the drafts, the
// transcript saved as chats, one stand-in file that an edit may change, and the settings with their keys in the
// protected store, so that a test can reload the page and find them again. With "Reply from the AI" checked, a
// message is answered by the provider client, its stream reaching the transcript through the same pace gate as
// the assistant's turn.

import { useEffect, useMemo, useRef, useState } from 'react';
import {
  AssistantComposer,
  AssistantEmptyState,
  ChatSessionBar,
  ChatTranscript,
  ConnectModelDialog,
  PendingEditBar,
  chatTitleFor,
  defaultAiChatsState,
  newChatSession,
  sendAnthropicMessages,
  buildFileMentionOptions,
  connectedModelLabel,
  createModelKeySecrets,
  defaultModelKeys,
  toDraftAttachments,
  draftToAttachmentPart,
  loadAiChats,
  normalizeModelKeys,
  revokeDraftAttachmentUrl,
  saveAiChats,
  withoutModelKeys,
  type AiChatsState,
  type AssistantMode,
  type ChatMessage,
  type ChatSession,
  type DraftAttachment,
  type ModelKeys,
} from '../assistant';
import { appConfig } from '../frame';
import { type IdeFolder, type IdeTab } from '../workspace';
import '../frame/styles.css';
import { createStreamGate } from './streamGate';
import { mountGalleryPage } from './mountPage';

const folders: IdeFolder[] = [{ id: 'f-sig', name: 'signals', parentId: null }];
const tabs: IdeTab[] = [
  { tabId: 't-main', title: 'main.py', content: '', folderId: null },
  { tabId: 't-cross', title: 'cross.py', content: '', folderId: 'f-sig' },
  { tabId: 't-rsi', title: 'rsi.py', content: '', folderId: 'f-sig' },
];
const uiKey = 'orvantelixUi';
const fileBefore = 'fast = sma(close, 10)\nslow = sma(close, 30)';
const editedLine = 'signal = fast > slow';
const editSummary = '**Edited** `signals/cross.py` (+1 line)';

interface PendingEdit {
  summary: string;
  beforeContent: string;
}

/** The chats with one session changed. */
function withSession(chats: AiChatsState, id: string, change: (session: ChatSession) => ChatSession): AiChatsState {
  return { ...chats, sessions: chats.sessions.map((session) => (session.id === id ? change(session) : session)) };
}

function StandInController() {
  const keySecrets = useMemo(() => createModelKeySecrets(), []);
  const [text, setText] = useState('');
  const [drafts, setDrafts] = useState<DraftAttachment[]>([]);
  const [chats, setChats] = useState<AiChatsState | null>(null);
  const [keys, setKeys] = useState<ModelKeys>(defaultModelKeys);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [agentRunning, setAgentRunning] = useState(false);
  const [requestRunning, setRequestRunning] = useState(false);
  const [streaming, setStreaming] = useState(false);
  const [statusText, setStatusText] = useState('');
  const [aiReplies, setAiReplies] = useState(false);
  const [noWorkspace, setNoWorkspace] = useState(false);
  const [file, setFile] = useState(fileBefore);
  const [pendingEdit, setPendingEdit] = useState<PendingEdit | null>(null);
  const counter = useRef(0);
  const options = useMemo(() => buildFileMentionOptions(tabs, folders), []);

  useEffect(() => {
    void loadAiChats().then(setChats);
    void appConfig
      .init()
      .then(() => appConfig.get(uiKey, null))
      .catch(() => null)
      .then((stored) => keySecrets.load((stored as { orvantelixAiModelKeys?: unknown } | null)?.orvantelixAiModelKeys))
      .then((loaded) => setKeys(loaded.keys));
  }, [keySecrets]);

  const storeKeys = async (next: ModelKeys) => {
    setKeys(next);
    await keySecrets.save(next);
    await appConfig.set(uiKey, { orvantelixAiModelKeys: withoutModelKeys(next) }).catch(() => undefined);
  };

  const active = chats?.sessions.find((session) => session.id === chats.activeSessionId);
  const messages = active?.messages ?? [];

  const busy = requestRunning || streaming;
  const nextId = () => {
    counter.current += 1;
    return `m-${Date.now()}-${counter.current}`;
  };
  const changeChats = (change: (current: AiChatsState) => AiChatsState, save = true) =>
    setChats((current) => {
      if (!current) return current;
      const next = change(current);
      if (save) void saveAiChats(next);
      return next;
    });

  const streamReply = (sessionId: string, question: string) => {
    const replyId = nextId();
    const setReply = (content: string, thinking: string) =>
      changeChats(
        (current) =>
          withSession(current, sessionId, (session) => ({
            ...session,
            messages: session.messages.map((m) => (m.id === replyId ? { ...m, content, thinking } : m)),
          })),
        false,
      );
    changeChats(
      (current) =>
        withSession(current, sessionId, (session) => ({
          ...session,
          messages: [...session.messages, { id: replyId, role: 'assistant', content: '' }],
        })),
      false,
    );
    setStreaming(true);
    const gate = createStreamGate(({ text: reply, thinking }) => setReply(reply, thinking));
    void sendAnthropicMessages({
      apiKey: keys.anthropic,
      model: keys.anthropicModel,
      system: 'You are the stand-in page of the assistant panel.',
      messages: [{ role: 'user', content: question }],
      onTextDelta: gate.text,
      onThinkingDelta: gate.thinking,
    })
      .then(
        (reply) => {
          gate.flush();
          setReply(reply.text, reply.thinking);
        },
        (error: unknown) => {
          gate.flush();
          setReply(error instanceof Error ? error.message : String(error), '');
        },
      )
      .finally(() => {
        setStreaming(false);
        changeChats((current) => current);
      });
  };

  const send = () => {
    if (!chats || !active) return;
    const question = text.trim();
    const message: ChatMessage = { id: nextId(), role: 'user', content: question };
    if (drafts.length > 0) message.attachmentParts = drafts.map(draftToAttachmentPart);
    changeChats((current) =>
      withSession(current, active.id, (session) => {
        const messages = [...session.messages, message];
        return { ...session, messages, title: chatTitleFor(session.title, messages), updatedAt: Date.now() };
      }),
    );
    setText('');
    setDrafts([]);
    if (aiReplies) streamReply(active.id, question);
  };

  const fillTranscript = () => {
    if (!active) return;
    changeChats((current) =>
      withSession(current, active.id, (session) => ({
        ...session,
        messages: [
          ...session.messages,
          ...Array.from({ length: 30 }, (_, index): ChatMessage => {
            const role = index % 2 === 0 ? 'user' : 'assistant';
            return { id: nextId(), role, content: `Line ${index + 1} of a long transcript` };
          }),
        ],
        updatedAt: Date.now(),
      })),
    );
  };

  const proposeEdit = () => {
    setPendingEdit({ summary: editSummary, beforeContent: file });
    setFile(`${file}\n${editedLine}`);
  };

  const deleteSession = (id: string) =>
    changeChats((current) => {
      const sessions = current.sessions.filter((session) => session.id !== id);
      if (sessions.length === 0) return defaultAiChatsState();
      const activeSessionId = sessions.some((session) => session.id === current.activeSessionId)
        ? current.activeSessionId
        : sessions[0]!.id;
      return { activeSessionId, sessions };
    });

  const controls = (
    <fieldset style={{ display: 'flex', flexWrap: 'wrap', gap: 12, fontSize: 12 }}>
      <label>
        <input type="checkbox" checked={agentRunning} onChange={(event) => setAgentRunning(event.target.checked)} /> Agent
        run in progress
      </label>
      <label>
        <input type="checkbox" checked={requestRunning} onChange={(event) => setRequestRunning(event.target.checked)} />{' '}
        Request running
      </label>
      <label>
        Status text <input value={statusText} onChange={(event) => setStatusText(event.target.value)} />
      </label>
      <label>
        <input type="checkbox" checked={aiReplies} onChange={(event) => setAiReplies(event.target.checked)} /> Reply from the
        AI
      </label>
      <label>
        <input type="checkbox" checked={noWorkspace} onChange={(event) => setNoWorkspace(event.target.checked)} /> No
        workspace folder
      </label>
      <button type="button" onClick={proposeEdit} disabled={pendingEdit !== null}>
        Propose an edit
      </button>
      <button type="button" onClick={fillTranscript}>
        Fill the transcript
      </button>
      <pre data-testid="stand-in-file">{file}</pre>
    </fieldset>
  );

  return (
    <div style={{ maxWidth: 640, margin: '24px auto', display: 'flex', flexDirection: 'column', gap: 16 }}>
      {controls}
      {noWorkspace ? (
        <div data-testid="assistant-panel" style={{ height: 420 }}>
          <AssistantEmptyState variant="workspace" />
        </div>
      ) : (
        <div data-testid="assistant-panel" style={{ height: 420, display: 'flex', flexDirection: 'column' }}>
          <ChatSessionBar
            ready={chats !== null}
            sessions={chats?.sessions ?? []}
            activeSessionId={chats?.activeSessionId ?? ''}
            onNewChat={() =>
              changeChats((current) => {
                const session = newChatSession();
                return { activeSessionId: session.id, sessions: [...current.sessions, session] };
              })
            }
            onSelectSession={(id) => changeChats((current) => ({ ...current, activeSessionId: id }))}
            onDeleteSession={deleteSession}
            blockNewChat={pendingEdit !== null || busy}
            blockChatsMenu={pendingEdit !== null}
            blockSelectOrDelete={pendingEdit !== null || busy}
            currentChatEmpty={messages.length === 0}
          />
          <ChatTranscript messages={messages} busy={busy} statusText={statusText} />
          {pendingEdit && (
            <PendingEditBar
              summary={pendingEdit.summary}
              onAccept={() => setPendingEdit(null)}
              onUndo={() => {
                setFile(pendingEdit.beforeContent);
                setPendingEdit(null);
              }}
            />
          )}
        </div>
      )}
      <AssistantComposer
        value={text}
        onChange={setText}
        onSend={send}
        canSend={() => chats !== null && (text.trim() !== '' || drafts.length > 0)}
        onConnectModels={() => setDialogOpen(true)}
        connectedModelName={connectedModelLabel(keys)}
        assistantMode={keys.assistantMode}
        agentAutoContinueEnabled={keys.agentAutoContinueEnabled}
        onAssistantModeChange={(mode: AssistantMode) =>
          void storeKeys({
            ...normalizeModelKeys(keys),
            assistantMode: mode,
            agentAutoContinueEnabled: mode === 'agent' ? keys.agentAutoContinueEnabled : false,
          })
        }
        onAgentAutoContinueChange={(enabled) => void storeKeys({ ...keys, agentAutoContinueEnabled: enabled })}
        agentRunning={agentRunning}
        onStopAgent={() => setAgentRunning(false)}
        draftAttachments={drafts}
        onAddFiles={(files) => setDrafts((current) => [...current, ...toDraftAttachments(files)])}
        onRemoveAttachment={(id) =>
          setDrafts((current) =>
            current.filter((draft) => {
              if (draft.id === id) revokeDraftAttachmentUrl(draft);
              return draft.id !== id;
            }),
          )
        }
        fileMentionOptions={options}
        workspaceReady
      />
      <ConnectModelDialog
        open={dialogOpen}
        keys={keys}
        unreadableProviders={keySecrets.unreadable()}
        onClose={() => setDialogOpen(false)}
        onSave={(next) => {
          setDialogOpen(false);
          void storeKeys(next);
        }}
      />
    </div>
  );
}

mountGalleryPage(<StandInController />);
