// The assistant tab of the Tools & Resources panel: the chat sessions, the transcript, the pending edit's bar,
// the message box and the provider dialog, drawn from the chat controller's state.

import { useEffect, useMemo, useState, useSyncExternalStore } from 'react';
import { useIdeWorkspaceNames } from '../../workspace';
import { AssistantComposer } from '../chat/AssistantComposer';
import { AssistantEmptyState } from '../chat/AssistantEmptyState';
import { ChatSessionBar } from '../chat/ChatSessionBar';
import { ChatTranscript } from '../chat/ChatTranscript';
import { ConnectModelDialog } from '../chat/ConnectModelDialog';
import { PendingEditBar } from '../chat/PendingEditBar';
import { assistantModeOf, autoContinueOf, connectedModelLabel, normalizeModelKeys, type ModelKeys } from '../chat/modelKeys';
import { buildFileMentionOptions } from '../core/mentions';
import type { AssistantMode } from '../core/systemPrompt';
import { useChatController } from './AssistantChatProvider';

export interface AssistantChatProps {
  modelKeys: ModelKeys;
  onModelKeysChange: (keys: ModelKeys) => void;
}

const placeholders: Record<AssistantMode, string> = {
  agent: 'Message Orvantelix AI… (Shift+Enter to send, @ for files)',
  plan: 'Plan mode — describe what to build (Shift+Enter, @ for context)',
  chat: 'Chat mode — ask questions (Shift+Enter to send, @ for context)',
};

export function AssistantChat({ modelKeys, onModelKeysChange }: AssistantChatProps) {
  const controller = useChatController();
  controller.setModelKeys(modelKeys);
  const state = useSyncExternalStore(controller.subscribe, controller.getState);
  // Names and folders only: a keystroke in the editor does not redraw the chat.
  const { workspaceRootPath, workspaceReady, tabs, folders } = useIdeWorkspaceNames();
  const [connectOpen, setConnectOpen] = useState(false);
  const mentionOptions = useMemo(() => buildFileMentionOptions(tabs, folders), [tabs, folders]);

  useEffect(() => controller.start(), [controller]);

  const mode = assistantModeOf(modelKeys);
  const blocked = state.pendingEdit !== null || state.busy;
  const change = (keys: ModelKeys) => onModelKeysChange(normalizeModelKeys(keys));

  if (workspaceRootPath.trim() === '') {
    return (
      <div className="flex h-full min-h-0 flex-col overflow-y-auto" data-testid="assistant-chat">
        <AssistantEmptyState variant="workspace" />
      </div>
    );
  }

  return (
    <div className="flex h-full min-h-0 flex-col" data-testid="assistant-chat">
      <ChatSessionBar
        ready={state.ready}
        sessions={state.sessions}
        activeSessionId={state.activeSessionId}
        onNewChat={controller.startNewChat}
        onSelectSession={controller.selectChat}
        onDeleteSession={controller.deleteChat}
        blockNewChat={blocked}
        blockChatsMenu={state.pendingEdit !== null}
        blockSelectOrDelete={blocked}
        currentChatEmpty={state.messages.length === 0}
      />
      <ChatTranscript messages={state.messages} busy={state.busy} statusText={state.workStatus} />
      {state.pendingEdit && (
        <PendingEditBar
          summary={state.pendingEdit.summary}
          onAccept={() => void controller.acceptPendingEdit()}
          onUndo={() => void controller.undoPendingEdit()}
        />
      )}
      <AssistantComposer
        value={state.composerText}
        onChange={controller.setComposerText}
        onSend={() => void controller.sendMessage()}
        canSend={controller.canSend}
        onConnectModels={() => setConnectOpen(true)}
        connectedModelName={connectedModelLabel(modelKeys) ?? null}
        assistantMode={mode}
        agentAutoContinueEnabled={autoContinueOf(modelKeys)}
        onAssistantModeChange={(next) => change(controller.modelKeysForMode(next))}
        onAgentAutoContinueChange={(enabled) => change(controller.modelKeysForAuto(enabled))}
        agentRunning={state.agentRunning}
        onStopAgent={controller.stopAgent}
        draftAttachments={state.drafts}
        onAddFiles={controller.addFiles}
        onRemoveAttachment={controller.removeAttachment}
        fileMentionOptions={mentionOptions}
        workspaceReady={workspaceReady}
        disabled={state.busy}
        placeholder={state.busy ? 'Please wait…' : placeholders[mode]}
      />
      <ConnectModelDialog
        open={connectOpen}
        onClose={() => setConnectOpen(false)}
        keys={modelKeys}
        onSave={(keys) => {
          change(keys);
          setConnectOpen(false);
        }}
      />
    </div>
  );
}
