// The assistant's composer, mention menu and connect dialog for the browser tests, run by a small stand-in for
// the chat controller: it keeps the text, the drafts, a transcript saved as chats, and the settings with their
// keys in the protected store, so that a test can reload the page and find them again.

import { StrictMode, useEffect, useMemo, useRef, useState } from 'react';
import { createRoot } from 'react-dom/client';
import {
  AssistantComposer,
  ConnectModelDialog,
  buildMentionOptions,
  connectedModelLabel,
  createModelKeySecrets,
  defaultModelKeys,
  draftAttachmentsFromFiles,
  attachmentPartFromDraft,
  loadAiChats,
  normalizeModelKeys,
  releaseDraftAttachment,
  saveAiChats,
  withoutModelKeys,
  type AiChatsState,
  type AssistantMode,
  type ChatMessage,
  type DraftAttachment,
  type ModelKeys,
} from '../assistant';
import { appConfig, memoryColorModeStore, ThemeProvider } from '../frame';
import type { IdeFolder, IdeTab } from '../ide';
import '../frame/styles.css';

const folders: IdeFolder[] = [{ id: 'f-sig', name: 'signals', parentId: null }];
const tabs: IdeTab[] = [
  { tabId: 't-main', title: 'main.py', content: '', folderId: null },
  { tabId: 't-cross', title: 'cross.py', content: '', folderId: 'f-sig' },
  { tabId: 't-rsi', title: 'rsi.py', content: '', folderId: 'f-sig' },
];
const uiKey = 'orvantelixUi';

function StandInController() {
  const keySecrets = useMemo(() => createModelKeySecrets(), []);
  const [text, setText] = useState('');
  const [drafts, setDrafts] = useState<DraftAttachment[]>([]);
  const [chats, setChats] = useState<AiChatsState | null>(null);
  const [keys, setKeys] = useState<ModelKeys>(defaultModelKeys);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [agentRunning, setAgentRunning] = useState(false);
  const counter = useRef(0);
  const options = useMemo(() => buildMentionOptions(tabs, folders), []);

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

  const send = () => {
    if (!chats || !active) return;
    counter.current += 1;
    const message: ChatMessage = { id: `m-${Date.now()}-${counter.current}`, role: 'user', content: text.trim() };
    if (drafts.length > 0) message.attachmentParts = drafts.map(attachmentPartFromDraft);
    const session = { ...active, messages: [...active.messages, message], updatedAt: Date.now() };
    const next = { ...chats, sessions: chats.sessions.map((s) => (s.id === active.id ? session : s)) };
    setChats(next);
    setText('');
    setDrafts([]);
    void saveAiChats(next);
  };

  return (
    <div style={{ maxWidth: 640, margin: '24px auto', display: 'flex', flexDirection: 'column', gap: 16 }}>
      <ol data-testid="transcript">
        {messages.map((message) => (
          <li key={message.id} data-role={message.role}>
            {message.content}
            {message.attachmentParts?.map((part) => ` [${part.name}]`).join('')}
          </li>
        ))}
      </ol>
      <label style={{ fontSize: 12 }}>
        <input type="checkbox" checked={agentRunning} onChange={(event) => setAgentRunning(event.target.checked)} /> Agent
        run in progress
      </label>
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
        onAddFiles={(files) => setDrafts((current) => [...current, ...draftAttachmentsFromFiles(files)])}
        onRemoveAttachment={(id) =>
          setDrafts((current) =>
            current.filter((draft) => {
              if (draft.id === id) releaseDraftAttachment(draft);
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

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <ThemeProvider defaultTheme="dark" configStore={memoryColorModeStore({ default_color_mode: 'dark' })}>
        <StandInController />
      </ThemeProvider>
    </StrictMode>,
  );
}
