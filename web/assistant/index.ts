// What the assistant offers the rest of the interface: the provider client, the prompt texts, file mentions and
// the reply protocol, for the assistant's turn, its chat controller and the Tools & Resources panel.

// The panel the IDE shows beside the editor.
export { collapsedPanelWidth, ToolsResourcesPanel } from './ToolsResourcesPanel';
export type { ToolsResourcesPanelProps } from './ToolsResourcesPanel';

// The AI provider client.
export {
  anthropicApiVersion,
  anthropicModelLabel,
  anthropicModels,
  applySseEvent,
  clampMaxTokens,
  defaultAnthropicModel,
  markCacheBreakpoint,
  maxOutputTokensForModel,
  isThinkingCapableModel,
  parseSseText,
  promptCacheControl,
  ProviderError,
  providerFetch,
  readSseStream,
  resolveAnthropicModel,
  sendAnthropicMessages,
  thinkingConfigForModel,
} from './core/providerClient';
export type {
  ApiMessage,
  ContentBlock,
  ProviderReply,
  SendAnthropicOptions,
  StreamCallbacks,
  TextBlock,
  ThinkingBlock,
  ThinkingConfig,
  TokenUsage,
} from './core/providerClient';
export { aiProviderOrigin } from './core/providerOrigin';

// The system prompt, the mode texts and the agent run's bounds.
export {
  agentContinuationText,
  agentModeInstructions,
  assistantSystemText,
  buildAssistantSystemPrompt,
  buildDevDocsContext,
  chatModeInstructions,
  maxAgentTurns,
  modeInstructions,
  assistantModePreamble,
  planModeInstructions,
  shouldContinueAgent,
} from './core/systemPrompt';
export type { AgentContinueState, AssistantMode } from './core/systemPrompt';

// File mentions.
export {
  joinMentionContext,
  buildMentionContext,
  buildFileMentionOptions,
  extractMentions,
  filterMentionOptions,
  findMentionQuery,
  insertMention,
  mentionMaxChars,
  resolveWorkspaceFile,
  truncateForMention,
} from './core/mentions';
export type { FileMentionOption, MentionQuery } from './core/mentions';

// The reply protocol.
export {
  addedLineNumbers,
  addedLinesTimeoutMs,
  assistantDisplayText,
  compactAssistantHistoryText,
  normalizeAssistantAction,
  parseAssistantReply,
  splitReasoningAtOpenFence,
  unescapeReplyText,
} from './core/replyProtocol';
export type { AssistantAction, AssistantActionType, ParsedAssistantReply } from './core/replyProtocol';

// The workspace snapshot and the provider messages of one model turn.
export {
  apiMessageWindow,
  assistantHistoryContent,
  buildApiMessages,
  buildWorkspaceContext,
  compactAssistantBlocks,
  lastUserText,
  missingLatestUserText,
  truncateForContext,
  workspaceLoadingText,
} from './core/workspaceContext';

// The assistant chat: its controller, kept beside the IDE workspace, and its view.
export { AssistantChat } from './controller/AssistantChat';
export type { AssistantChatProps } from './controller/AssistantChat';
export { AssistantChatProvider, useChatController } from './controller/AssistantChatProvider';
export {
  agentTurnStatus,
  chatSaveDelayMs,
  createChatController,
  noProviderReply,
  preparingStatus,
  resumingStatus,
  waitingForReviewStatus,
} from './controller/chatController';
export type { ChatController, ChatControllerDeps, ChatControllerState, ChatWorkspace } from './controller/chatController';

// The panel's record "orvantelixUi".
export {
  createUiStateStore,
  defaultUiState,
  loadUiState,
  migrateLegacyModelKeys,
  normalizeUiState,
  saveUiState,
  uiStateKey,
} from './panel/uiState';
export type { ResourcePanelState, ResourceTab, UiStateStore, UiStateStores } from './panel/uiState';

// One model turn of the assistant.
export {
  claimsFileChange,
  firstHostileStep,
  lastUserMessageText,
  newMessageId,
  revokeAttachmentUrls,
  runAssistantTurn,
  splitFileName,
  streamUpdateIntervalMs,
  turnFailureText,
} from './turn';
export type { AssistantTurnRequest, AssistantTurnResult, PendingEditKind, PendingFileEdit } from './turn';

// The saved chats.
export {
  aiChatsKey,
  draftToAttachmentPart,
  chatTitleFor,
  defaultAiChatsState,
  deriveChatTitle,
  toDraftAttachments,
  loadAiChats,
  newAttachmentId,
  newChatSession,
  newChatSessionId,
  normalizeAiChatsState,
  normalizeChatSession,
  readMessagesRef,
  revokeDraftAttachmentUrl,
  toLiveMessages,
  sameStoredMessages,
  saveAiChats,
  toStoredMessages,
  writeMessagesRef,
} from './chat/chatStore';
export type { AiChatsState, AttachmentPart, ChatMessage, ChatSession, DraftAttachment, MessagesRef } from './chat/chatStore';

// The provider settings and where their keys live.
export {
  activeProvider,
  anthropicConsoleUrl,
  assistantModeOf,
  assistantModes,
  autoContinueOf,
  connectedModelLabel,
  copilotModels,
  cursorModels,
  defaultModelKeys,
  hasConnectedProvider,
  hasProviderKey,
  isAssistantMode,
  isProviderId,
  normalizeModelKeys,
  providerOptions,
  providerOrder,
  resolveCopilotModel,
  resolveCursorModel,
  extendedThinkingEnabled,
} from './chat/modelKeys';
export type { ModelKeys, ProviderId } from './chat/modelKeys';
export { createModelKeySecrets, legacyModelKeyItems, modelKeySecretNames, withoutModelKeys } from './chat/modelKeySecrets';
export type { LoadedModelKeys, ModelKeySecrets, ProviderKeys, SavedModelKeys } from './chat/modelKeySecrets';
export { ConnectModelDialog } from './chat/ConnectModelDialog';
export type { ConnectModelDialogProps } from './chat/ConnectModelDialog';
export { AssistantComposer } from './chat/AssistantComposer';
export type { AssistantComposerProps } from './chat/AssistantComposer';
export { MentionMenu } from './chat/MentionMenu';
export type { MentionMenuProps } from './chat/MentionMenu';

// The documentation panel of the Tools & Resources panel, its topic table and the code block that the chat
// transcript shares.
export { CodeBlock, codeBlockText } from './docs/CodeBlock';
export type { CodeBlockProps } from './docs/CodeBlock';
export { DocumentationPanel } from './docs/DocumentationPanel';
export type { DocumentationPanelProps } from './docs/DocumentationPanel';
export { docTopics, documentationArticleIds, isDocumentationArticleId, topicMatchesQuery } from './docs/docTopics';
export type { DocTopic, DocTopicSection, DocumentationArticleId } from './docs/docTopics';

// The widgets of the assistant panel: transcript, pending-edit bar and chat session bar.
export { AssistantRobotIcon } from './chat/AssistantRobotIcon';
export type { AssistantRobotIconProps } from './chat/AssistantRobotIcon';
export { AssistantMarkdown, fenceLanguage, isLocalImageUrl } from './chat/AssistantMarkdown';
export type { AssistantMarkdownProps, AssistantMarkdownVariant } from './chat/AssistantMarkdown';
export { ChatMessageBubble, reasoningParts } from './chat/ChatMessageBubble';
export type { ChatMessageBubbleProps } from './chat/ChatMessageBubble';
export { AssistantEmptyState, assistantTips } from './chat/AssistantEmptyState';
export type { AssistantEmptyStateProps, AssistantEmptyStateVariant, AssistantTip } from './chat/AssistantEmptyState';
export { ChatTranscript, showsWorkingRow, workingText } from './chat/ChatTranscript';
export type { ChatTranscriptProps } from './chat/ChatTranscript';
export { PendingEditBar } from './chat/PendingEditBar';
export type { PendingEditBarProps } from './chat/PendingEditBar';
export { ChatSessionBar, emptyChatTooltip, formatChatTime, historyOrder } from './chat/ChatSessionBar';
export type { ChatSessionBarProps } from './chat/ChatSessionBar';
