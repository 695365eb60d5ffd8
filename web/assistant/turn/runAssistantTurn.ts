// One model turn of the assistant: from a snapshot of the chat to file changes applied in the IDE workspace.
// The turn never rejects: every failure ends as a text in the chat and a result the chat controller reads.

import { errorToMessage } from '../../frame';
import { isDesktopShell, LinkedPathError } from '../../workspace';
import type { ChatMessage } from '../chat/chatStore';
import { extendedThinkingEnabled } from '../chat/modelKeys';
import { joinMentionContext, buildMentionContext, extractMentions } from '../core/mentions';
import {
  anthropicModelLabel,
  maxReplyChars,
  ProviderError,
  resolveAnthropicModel,
  sendAnthropicMessages,
} from '../core/providerClient';
import { parseAssistantReply } from '../core/replyProtocol';
import { agentContinuationText, buildAssistantSystemPrompt, assistantModePreamble } from '../core/systemPrompt';
import {
  buildApiMessages,
  buildWorkspaceContext,
  missingLatestUserText,
  workspaceLoadingText,
} from '../core/workspaceContext';
import { applySteps, firstHostileStep } from './applySteps';
import { diskFailureReason } from './diskFailure';
import { lastUserMessageText, patchMessage } from './messages';
import type { AssistantTurnRequest, AssistantTurnResult } from './turnTypes';
import { undoSteps } from './undoSteps';
import {
  buildingMessagesStatus,
  corsNote,
  desktopNote,
  diskWriteFailedNote,
  emptyReplyText,
  missingKeyText,
  noFileChangeNote,
  noFolderNote,
  notAppliedNote,
  processingStatus,
  actionTooLargeNote,
  replyTooLargeNote,
  reasoningStatus,
  refreshingStatus,
  refusedLinkNote,
  refusedPathNote,
  requestFailedFallback,
  sendingStatus,
  syncingStatus,
  takenBackNote,
  thinkingHint,
  withNote,
  writingStatus,
} from './turnTexts';

/** The least time between two stream-driven chat updates, reasoning and reply together. */
export const streamUpdateIntervalMs = 80;

/** The most text one file step may write; an answer with a larger one applies nothing. */
export const maxActionContentChars = 1024 * 1024;

/** A character count as the notes give it ("2 MB"). */
const sizeText = (chars: number) => `${Math.round(chars / (1024 * 1024))} MB`;

const noChange: AssistantTurnResult = { actionsCount: 0, pauseForPending: false, fatalError: false };
const failed: AssistantTurnResult = { actionsCount: 0, pauseForPending: false, fatalError: true };

const createVerb = /\b(create|created|added|wrote|saved)\b/i;
const fileNoun = /\b(file|files|folder|module|script)\b/i;
const thinkingTrouble = /thinking|budget_tokens|adaptive/i;

/** Whether a reply without actions claims to have written a file. */
export function claimsFileChange(reply: string): boolean {
  return createVerb.test(reply) && fileNoun.test(reply);
}

/**
 * The failure message of a turn, with the thinking hint when the provider refused a thinking request, and the
 * browser hint only when the request never got an answer (the provider's own failures were answers).
 */
export function turnFailureText(error: unknown, thinkingOn: boolean, unanswered = true): string {
  const technical = error instanceof ProviderError && error.technical;
  const text = technical ? requestFailedFallback : errorToMessage(error, requestFailedFallback);
  const status = typeof error === 'object' && error !== null ? (error as { status?: unknown }).status : undefined;
  const raw = error instanceof Error ? error.message : '';
  const hint = status === 400 && thinkingOn && (thinkingTrouble.test(text) || thinkingTrouble.test(raw));
  const shown = `**Request failed:** ${hint ? withNote(text, thinkingHint) : text}`;
  return unanswered ? withNote(shown, corsNote) : shown;
}

export async function runAssistantTurn(request: AssistantTurnRequest): Promise<AssistantTurnResult> {
  let messageId: string | null = null;
  /** Whether the provider call is under way: a failure that is not the provider's own then never got an answer. */
  let sending = false;
  // The turn's final word on its message: from here on the message is finished, and saved with the chat.
  const setContent = (content: string) => {
    if (messageId === null) return;
    request.setMessages(patchMessage(messageId, ({ streaming: _streaming, ...message }) => ({ ...message, content })));
  };
  try {
    const { conversation } = request;
    if (!request.isContinuation && conversation[conversation.length - 1]?.role !== 'user')
      throw new Error(missingLatestUserText);
    const userText = lastUserMessageText(conversation);

    let context = workspaceLoadingText;
    if (request.workspaceReady) {
      const tabs = request.tabs ?? [];
      const folders = request.folders ?? [];
      const workspace = buildWorkspaceContext({
        workspaceRootPath: request.workspaceRootPath ?? '',
        activeTab: request.activeTab ?? null,
        tabs,
        folders,
      });
      context = joinMentionContext(workspace, buildMentionContext(extractMentions(userText), tabs, folders));
    }
    const corePrompt = await (request.systemPrompt ?? buildAssistantSystemPrompt)();
    const system = `${corePrompt}\n\n${assistantModePreamble({ assistantMode: request.assistantMode })}`;

    request.setWorkStatus(buildingMessagesStatus);
    const messages = buildApiMessages(conversation as ChatMessage[], context, {
      assistantMode: request.assistantMode,
      continuationUserText: request.isContinuation ? agentContinuationText : '',
    });

    const model = resolveAnthropicModel(request.modelKeys.anthropicModel);
    request.setWorkStatus(sendingStatus(anthropicModelLabel(model), messages.length));
    const apiKey = typeof request.modelKeys.anthropic === 'string' ? request.modelKeys.anthropic.trim() : '';
    if (apiKey === '') throw new Error(missingKeyText);
    const thinkingEnabled = extendedThinkingEnabled(request.modelKeys);

    const id = request.newId();
    request.setMessages((list) => [...list, { id, role: 'assistant', content: '', thinking: '', streaming: true }]);
    messageId = id;

    let lastUpdate = 0;
    const due = () => {
      const now = Date.now();
      if (now - lastUpdate < streamUpdateIntervalMs) return false;
      lastUpdate = now;
      return true;
    };
    const send = request.sendMessages ?? ((options) => sendAnthropicMessages(options));
    sending = true;
    const answer = await send({
      apiKey,
      model,
      system,
      messages,
      thinkingEnabled,
      onThinkingDelta: (thinking) => {
        if (!due()) return;
        request.setWorkStatus(reasoningStatus(thinking.length));
        request.setMessages(patchMessage(id, (message) => ({ ...message, thinking })));
      },
      onTextDelta: (content) => {
        if (!due()) return;
        request.setWorkStatus(writingStatus(content.length));
        request.setMessages(patchMessage(id, (message) => ({ ...message, content })));
      },
    });
    sending = false;
    request.setMessages(
      patchMessage(id, (message) => ({
        ...message,
        content: answer.text,
        thinking: answer.thinking,
        apiAssistantBlocks: answer.assistantContentBlocks,
      })),
    );
    request.setWorkStatus(processingStatus);

    if (answer.tooLarge === true) {
      // What was shown stays; nothing of an answer cut off at the cap is applied.
      setContent(withNote(answer.text === '' ? emptyReplyText : answer.text, replyTooLargeNote(sizeText(maxReplyChars))));
      return noChange;
    }
    const parsed = parseAssistantReply(answer.text);
    const reply = typeof parsed.reply === 'string' && parsed.reply !== '' ? parsed.reply : emptyReplyText;
    const { actions } = parsed;
    const agent = request.assistantMode === 'agent';
    if (actions.length === 0) {
      setContent(agent && claimsFileChange(reply) ? withNote(reply, noFileChangeNote) : reply);
      return noChange;
    }
    if (!agent) {
      setContent(withNote(reply, notAppliedNote));
      return noChange;
    }
    if ((request.workspaceRootPath ?? '').trim() === '') {
      setContent(withNote(reply, noFolderNote));
      return noChange;
    }
    const hostile = firstHostileStep(actions);
    if (hostile !== undefined) {
      setContent(withNote(reply, refusedPathNote(hostile)));
      return noChange;
    }
    const oversized = actions.findIndex((action) => action.content.length > maxActionContentChars);
    if (oversized !== -1) {
      setContent(withNote(reply, actionTooLargeNote(oversized + 1, sizeText(maxActionContentChars))));
      return noChange;
    }
    const inShell = (request.inDesktopShell ?? isDesktopShell)();
    const closing = inShell ? '' : `\n\n${desktopNote}`;

    const outcome = applySteps(request, actions);
    if (!outcome.applied) {
      setContent(withNote(reply, outcome.note));
      return noChange;
    }
    request.setPendingFileEdit({ id: request.newId(), ...outcome.pending });

    try {
      request.setWorkStatus(syncingStatus);
      await request.syncWorkspaceToSnapshot(outcome.tabs, outcome.folders);
      request.setWorkStatus(refreshingStatus);
      await request.refreshWorkspaceFromDiskNow();
    } catch (error) {
      // A batch that did not reach the folder is not offered as done: the editor takes every step back, the
      // bar goes, and the agent does not go on.
      request.setPendingFileEdit(null);
      undoSteps(outcome.pending.steps, request);
      request.setAiLineHighlight(null);
      const note =
        error instanceof LinkedPathError ? refusedLinkNote(error.link) : diskWriteFailedNote(diskFailureReason(error));
      setContent(withNote(withNote(reply, note), takenBackNote) + closing);
      return noChange;
    }
    setContent(reply + closing);
    return { actionsCount: actions.length, pauseForPending: true, fatalError: false };
  } catch (error) {
    const unanswered = sending && !(error instanceof ProviderError);
    const text = turnFailureText(error, extendedThinkingEnabled(request.modelKeys), unanswered);
    if (messageId !== null) {
      setContent(text);
    } else {
      const id = request.newId();
      request.setMessages((list) => [...list, { id, role: 'assistant', content: text }]);
    }
    return failed;
  }
}
