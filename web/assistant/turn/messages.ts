// Small functions of the chat's message list that the turn and the chat controller share.

import type { ChatMessage } from '../chat/chatStore';
import { lastUserText } from '../core/workspaceContext';

export { newMessageId } from '../chat/chatStore';

/** The text of the last user message, or the empty text when there is none. */
export const lastUserMessageText = (conversation: readonly ChatMessage[]): string => lastUserText(conversation);

/** Releases the object URLs of the messages' attachments; a failure to release one is ignored. */
export function revokeAttachmentUrls(messages: readonly ChatMessage[]): void {
  for (const message of messages) {
    for (const part of message?.attachmentParts ?? []) {
      if (typeof part.objectUrl !== 'string' || part.objectUrl === '') continue;
      try {
        URL.revokeObjectURL(part.objectUrl);
      } catch {
        // Already released, or a platform without object URLs.
      }
    }
  }
}

/** An updater that changes only the message of the given id. */
export function patchMessage(
  id: string,
  patch: (message: ChatMessage) => ChatMessage,
): (messages: ChatMessage[]) => ChatMessage[] {
  return (messages) => messages.map((message) => (message.id === id ? patch(message) : message));
}
