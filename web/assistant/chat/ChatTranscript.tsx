// The transcript area of the assistant panel: the messages, or the empty state, and the working row while a
// request runs; it keeps the newest line in view. A long chat opens with its newest messages and adds the older
// ones above them in short steps after the first paint, so that opening it costs about one screen's rendering
// and typing stays responsive meanwhile; every message is in the list once the steps are done.

import { memo, useEffect, useEffectEvent, useLayoutEffect, useRef, useState } from 'react';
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

/** The newest messages rendered when a chat opens, and the older ones added at once when scrolled near them. */
export const openingMessages = 20;
/**
 * What one step of adding older messages aims to take; the next step's size follows the last one's time, and
 * never falls below a few messages, since each step also lays the whole list out once.
 */
const stepBudgetMs = 12;
const firstStepSize = 10;
const minStepSize = 4;
const maxStepSize = 200;
/** Older messages wait while the user types: a step between two keystrokes would hold the second one up. */
export const typingPauseMs = 500;
/** While the page is hidden no frame comes; the first step comes after this wait instead. */
const hiddenPageWaitMs = 100;

/** The working row shows while a request runs, until the assistant's message has reply text or reasoning. */
export function showsWorkingRow(messages: readonly ChatMessage[], busy: boolean): boolean {
  if (!busy) return false;
  const last = messages[messages.length - 1];
  if (last?.role !== 'assistant') return true;
  return last.content.trim() === '' && (last.thinking ?? '').trim() === '';
}

/** The chat shown (by its first message) and the index of its first rendered message. */
interface RenderedRange {
  chat: string | undefined;
  from: number;
}

const openingRange = (messages: readonly ChatMessage[]): RenderedRange => ({
  chat: messages[0]?.id,
  from: Math.max(0, messages.length - openingMessages),
});

/** Runs once the next frame has been painted; answers the cancel. */
function afterNextPaint(run: () => void): () => void {
  let pending = true;
  const once = () => {
    if (!pending) return;
    pending = false;
    run();
  };
  const fallback = setTimeout(once, hiddenPageWaitMs);
  const frame = typeof requestAnimationFrame === 'function' ? requestAnimationFrame(() => setTimeout(once, 0)) : 0;
  return () => {
    pending = false;
    clearTimeout(fallback);
    if (frame !== 0) cancelAnimationFrame(frame);
  };
}

export const ChatTranscript = memo(function ChatTranscript({ messages, busy, statusText = '' }: ChatTranscriptProps) {
  const area = useRef<HTMLDivElement>(null);
  const working = showsWorkingRow(messages, busy);
  const [range, setRange] = useState(() => openingRange(messages));
  let shown = range;
  if (range.chat !== messages[0]?.id) {
    // Another chat: it opens with its newest messages too.
    shown = openingRange(messages);
    setRange(shown);
  }
  const { chat } = shown;
  const from = Math.min(shown.from, messages.length);
  /** The distance from the view's top to the content's end before a step, kept across it; null outside one. */
  const keptFromEnd = useRef<number | null>(null);
  /** The chat whose older messages are being added (null before its first step), the size and start of a step. */
  const step = useRef<{ chat: string | undefined | null; size: number; startedAt: number }>({
    chat: null,
    size: firstStepSize,
    startedAt: 0,
  });
  const lastKeyAt = useRef(Number.NEGATIVE_INFINITY);

  /** Renders `count` older messages above those shown; what is in view stays where it is. */
  const addOlder = (count: number) => {
    const element = area.current;
    if (!element || from === 0 || keptFromEnd.current !== null) return;
    keptFromEnd.current = element.scrollHeight - element.scrollTop;
    step.current.startedAt = performance.now();
    setRange((current) => (current.chat === chat ? { chat, from: Math.max(0, current.from - count) } : current));
  };
  /** Within a screen of the first shown message (a short chat view, or scrolled up): older ones come at once. */
  const addOlderWhenNearTop = () => {
    const element = area.current;
    if (element && element.scrollTop < element.clientHeight) addOlder(openingMessages);
  };
  // The effects below run on a new range only; the steps they take read the render they land in.
  const addOlderStep = useEffectEvent(addOlder);
  const addOlderWhenNearTopStep = useEffectEvent(addOlderWhenNearTop);

  const filling = from > 0;
  useEffect(() => {
    if (!filling) return undefined;
    const page = area.current?.ownerDocument;
    const typed = () => void (lastKeyAt.current = performance.now());
    page?.addEventListener('keydown', typed, true);
    page?.addEventListener('input', typed, true);
    return () => {
      page?.removeEventListener('keydown', typed, true);
      page?.removeEventListener('input', typed, true);
    };
  }, [filling]);

  useEffect(() => {
    if (from === 0) return undefined;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const next = () => {
      const wait = lastKeyAt.current + typingPauseMs - performance.now();
      if (wait > 0) timer = setTimeout(next, wait);
      else addOlderStep(step.current.size);
    };
    let cancelPaintWait = () => {};
    if (step.current.chat !== chat) {
      // The first step waits for the opening's paint.
      step.current = { chat, size: firstStepSize, startedAt: 0 };
      cancelPaintWait = afterNextPaint(next);
    } else {
      timer = setTimeout(next, 0);
    }
    return () => {
      cancelPaintWait();
      clearTimeout(timer);
    };
  }, [from, chat]);

  useLayoutEffect(() => {
    const element = area.current;
    const kept = keptFromEnd.current;
    if (!element || kept === null) return;
    // Older messages came in above: what was in view stays in view (the end, when the view was at the end).
    keptFromEnd.current = null;
    element.scrollTop = element.scrollHeight - kept;
    const took = Math.max(performance.now() - step.current.startedAt, 0.5);
    const { size } = step.current;
    step.current.size = Math.max(minStepSize, Math.min(maxStepSize, 2 * size, Math.round((size * stepBudgetMs) / took)));
  }, [from, chat]);

  useLayoutEffect(() => {
    const element = area.current;
    if (element) element.scrollTop = element.scrollHeight;
  }, [messages, working, statusText]);

  useLayoutEffect(() => addOlderWhenNearTopStep(), [from, chat]);

  return (
    <div
      ref={area}
      role="log"
      aria-live="polite"
      // Older messages being added are not news to announce.
      aria-busy={filling || undefined}
      data-testid="chat-transcript"
      onScroll={addOlderWhenNearTop}
      className="min-h-0 flex-1 overflow-y-auto px-2 py-2"
    >
      {messages.length === 0 ? (
        <AssistantEmptyState />
      ) : (
        <ul aria-label="Chat messages" className="space-y-3">
          {messages.slice(from).map((message) => (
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
});
