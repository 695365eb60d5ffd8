// One message of the chat transcript: the user's text as typed, or the assistant's reply and reasoning as
// markdown, with the files sent along.

import { memo } from 'react';
import { joinClassNames, MessageProgramming, Profile } from '../../frame';
import { assistantDisplayText, splitReasoningAtOpenFence, unescapeReplyText } from '../core/replyProtocol';
import { AssistantMarkdown } from './AssistantMarkdown';
import type { AttachmentPart } from './chatStore';

export interface ChatMessageBubbleProps {
  role: 'user' | 'assistant';
  content: string;
  thinking?: string;
  attachmentParts?: readonly AttachmentPart[];
}

const bubbleClass = {
  user: 'ml-auto w-fit max-w-[92%] rounded-[8px] bg-bg-elevated px-3 py-2',
  assistant: 'w-full rounded-[4px] border-l-2 border-lime bg-bg-card px-3 py-2',
} as const;

/** The reasoning as markdown up to an unclosed code fence, and from that fence on as plain text. */
export function reasoningParts(thinking: string): { markdown: string; tail: string } {
  const text = unescapeReplyText(thinking);
  const markdown = splitReasoningAtOpenFence(thinking);
  return { markdown, tail: text.slice(markdown.length) };
}

function Attachments({ parts }: { parts: readonly AttachmentPart[] }) {
  return (
    <ul className="mt-2 flex flex-col gap-1" aria-label="Attachments">
      {parts.map((part, index) => (
        <li key={index} className="min-w-0">
          {part.isImage && part.objectUrl ? (
            <img src={part.objectUrl} alt="" loading="lazy" className="max-h-[10rem] max-w-full object-contain" />
          ) : (
            <span className="block truncate text-[12px] text-text-secondary" title={part.name}>
              📎 {part.name}
            </span>
          )}
        </li>
      ))}
    </ul>
  );
}

function Reasoning({ thinking }: { thinking: string }) {
  const { markdown, tail } = reasoningParts(thinking);
  return (
    <details className="mt-2">
      <summary className="cursor-pointer select-none text-[12px] text-text-tertiary">Reasoning</summary>
      <div className="mt-1 max-h-[12rem] overflow-y-auto">
        {markdown !== '' && <AssistantMarkdown variant="reasoning">{markdown}</AssistantMarkdown>}
        {tail !== '' && (
          <pre className="whitespace-pre-wrap break-words font-mono text-[12px] text-text-tertiary">{tail}</pre>
        )}
      </div>
    </details>
  );
}

/** Off-screen messages of a long chat skip style, layout and paint until scrolled near. */
export const offscreenSkippedClass = '[content-visibility:auto] [contain-intrinsic-size:auto_120px]';

export const ChatMessageBubble = memo(function ChatMessageBubble({
  role,
  content,
  thinking = '',
  attachmentParts = [],
}: ChatMessageBubbleProps) {
  const isUser = role === 'user';
  return (
    // Block layout, not flex: a flex item's size would be measured over the whole growing reply on each update.
    <li data-role={role} className={joinClassNames('block w-full', offscreenSkippedClass)}>
      <article aria-label={isUser ? 'You' : 'Orvantelix AI'} className={joinClassNames('block min-w-0', bubbleClass[role])}>
        <header className="flex items-center gap-1 text-[12px] font-semibold text-text-secondary">
          {isUser ? (
            <Profile size={14} variant="Bold" color="currentColor" aria-hidden />
          ) : (
            <MessageProgramming size={14} variant="Linear" color="var(--color-lime)" aria-hidden />
          )}
          <span>{isUser ? 'You' : 'Assistant'}</span>
        </header>
        {attachmentParts.length > 0 && <Attachments parts={attachmentParts} />}
        {typeof thinking === 'string' && thinking.trim() !== '' && <Reasoning thinking={thinking} />}
        {typeof content === 'string' && content !== '' && (
          <div className="mt-2">
            {isUser ? (
              <p className="whitespace-pre-wrap break-words text-[13px] text-text-primary">{unescapeReplyText(content)}</p>
            ) : (
              <AssistantMarkdown>{assistantDisplayText(content)}</AssistantMarkdown>
            )}
          </div>
        )}
      </article>
    </li>
  );
});
