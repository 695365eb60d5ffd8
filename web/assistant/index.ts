// What the assistant offers the rest of the interface: the Tools & Resources panel, the chat and its parts.

// The panel the IDE shows beside the editor.
export { ToolsResourcesPanel } from './ToolsResourcesPanel';

// The AI provider client.
export { sendAnthropicMessages } from './core/providerClient';

// The system prompt, the mode texts and the agent run's bounds.
export type { AssistantMode } from './core/systemPrompt';

// File mentions.
export { buildFileMentionOptions } from './core/mentions';

// The assistant chat: its controller, kept beside the IDE workspace, and its view.
export { AssistantChat } from './controller/AssistantChat';
export { AssistantChatProvider } from './controller/AssistantChatProvider';
export type { ChatControllerDeps } from './controller/chatController';

// The saved chats.
export {
  draftToAttachmentPart,
  chatTitleFor,
  defaultAiChatsState,
  toDraftAttachments,
  loadAiChats,
  newChatSession,
  revokeDraftAttachmentUrl,
  saveAiChats,
} from './chat/chatStore';
export type { AiChatsState, ChatMessage, ChatSession, DraftAttachment } from './chat/chatStore';

// The provider settings and where their keys live.
export { connectedModelLabel, defaultModelKeys, normalizeModelKeys } from './chat/modelKeys';
export type { ModelKeys } from './chat/modelKeys';
export { createModelKeySecrets, withoutModelKeys } from './chat/modelKeySecrets';
export { ConnectModelDialog } from './chat/ConnectModelDialog';
export { AssistantComposer } from './chat/AssistantComposer';

// The documentation panel of the Tools & Resources panel.
export { DocumentationPanel } from './docs/DocumentationPanel';

// The widgets of the assistant panel: transcript, pending-edit bar and chat session bar.
export { AssistantEmptyState } from './chat/AssistantEmptyState';
export { ChatTranscript } from './chat/ChatTranscript';
export { PendingEditBar } from './chat/PendingEditBar';
export { ChatSessionBar } from './chat/ChatSessionBar';
