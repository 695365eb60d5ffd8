// One model turn of the assistant and the small message functions the chat shares with it.

export { claimsFileChange, runAssistantTurn, streamUpdateIntervalMs, turnFailureText } from './runAssistantTurn';
export { firstHostileStep, splitFileName } from './applySteps';
export { lastUserMessageText, newMessageId, revokeAttachmentUrls } from './messages';
export type { AssistantTurnRequest, AssistantTurnResult, PendingEditKind, PendingFileEdit } from './turnTypes';
