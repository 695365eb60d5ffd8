// The transcript area of the assistant panel: the messages, or the empty state, and the working row while a
// request runs; it keeps the newest line in view.

import { useLayoutEffect, useRef } from 'react';
import { Loader } from '../../frame';
import { AssistantEmptyState } from './AssistantEmptyState';
import { ChatMessageBubble } from './ChatMessageBubble';
import type { ChatMessage } from './chatStore';

export interface ChatTranscriptProps {
  messages: readonly ChatMessage[];
  /** A request runs. */
  busy: boolean;
  /** The turn runner's status text; "Working…" when empty. */
  statusText?: string;
}

export const workingText = 'Working…';

/** The working row shows while a request runs, until the assistant's message has reply text or reasoning. */
export function showsWorkingRow(messages: readonly ChatMessage[], busy: boolean): boolean {
  if (!busy) return false;
  const last = messages[messages.length - 1];
  if (last?.role !== 'assistant') return true;
  return last.content.trim() === '' && (last.thinking ?? '').trim() === '';
}

export function ChatTranscript({ messages, busy, statusText = '' }: ChatTranscriptProps) {
  const area = useRef<HTMLDivElement>(null);
  const working = showsWorkingRow(messages, busy);

  useLayoutEffect(() => {
    const element = area.current;
    if (element) element.scrollTop = element.scrollHeight;
  }, [messages, working, statusText]);

  return (
    <div
      ref={area}
      role="log"
      aria-live="polite"
      data-testid="chat-transcript"
      className="flex min-h-0 flex-1 flex-col overflow-y-auto px-2 py-2"
    >
      {messages.length === 0 ? (
        <AssistantEmptyState />
      ) : (
        <ul aria-label="Chat messages" className="flex flex-col gap-3">
          {messages.map((message) => (
            <ChatMessageBubble
              key={message.id}
              role={message.role}
              content={message.content}
              thinking={message.thinking}
              attachmentParts={message.attachmentParts}
            />
          ))}
        </ul>
      )}
      {working && (
        <div data-testid="chat-working" className="mt-3 flex items-center gap-2 text-[12px] text-text-tertiary">
          <Loader size="sm" />
          <span>{statusText.trim() !== '' ? statusText : workingText}</span>
        </div>
      )}
    </div>
  );
}
