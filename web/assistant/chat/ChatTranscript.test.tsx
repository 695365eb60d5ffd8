import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { ChatMessage } from './chatStore';
import { ChatTranscript, openingMessages, showsWorkingRow, typingPauseMs } from './ChatTranscript';

afterEach(cleanup);

const user: ChatMessage = { id: 'u1', role: 'user', content: 'Hi' };
const assistant = (content: string, thinking?: string): ChatMessage => ({ id: 'a1', role: 'assistant', content, thinking });

describe('showsWorkingRow', () => {
  it.each([
    ['idle', [user], false, false],
    ['busy after the user message', [user], true, true],
    ['busy with nothing yet', [], true, true],
    ['busy with an empty assistant message', [user, assistant('')], true, true],
    ['busy with blank reply and reasoning', [user, assistant(' ', '\n')], true, true],
    ['busy once reply text came', [user, assistant('Hel')], true, false],
    ['busy once reasoning came', [user, assistant('', 'Hmm')], true, false],
  ])('%s', (_name, messages, busy, shown) => {
    expect(showsWorkingRow(messages as ChatMessage[], busy as boolean)).toBe(shown);
  });
});

describe('ChatTranscript', () => {
  it('is a polite log holding the default empty state while empty', () => {
    render(<ChatTranscript messages={[]} busy={false} />);
    const log = screen.getByRole('log');
    expect(log.getAttribute('aria-live')).toBe('polite');
    expect(screen.getByRole('status').dataset.variant).toBe('default');
    expect(screen.queryByRole('list', { name: 'Chat messages' })).toBeNull();
  });

  it('lists the messages in order and shows the status text, or "Working…", while a request runs', () => {
    const { rerender } = render(<ChatTranscript messages={[user]} busy statusText="Reading main.py" />);
    const rows = screen.getAllByRole('listitem').filter((row) => row.dataset.role);
    expect(rows.map((row) => row.dataset.role)).toEqual(['user']);
    expect(screen.getByTestId('chat-working').textContent).toBe('Reading main.py');
    rerender(<ChatTranscript messages={[user]} busy statusText=" " />);
    expect(screen.getByTestId('chat-working').textContent).toBe('Working…');
    rerender(<ChatTranscript messages={[user, assistant('Hello')]} busy />);
    expect(screen.queryByTestId('chat-working')).toBeNull();
    expect(screen.getByRole('list', { name: 'Chat messages' }).children).toHaveLength(2);
  });

  it('scrolls to the end after every change', () => {
    const { rerender } = render(<ChatTranscript messages={[user]} busy={false} />);
    const log = screen.getByTestId('chat-transcript');
    Object.defineProperty(log, 'scrollHeight', { configurable: true, value: 900 });
    log.scrollTop = 0;
    rerender(<ChatTranscript messages={[user, assistant('More')]} busy={false} />);
    expect(log.scrollTop).toBe(900);
    log.scrollTop = 0;
    rerender(<ChatTranscript messages={[user, assistant('More')]} busy statusText="x" />);
    expect(log.scrollTop).toBe(900);
  });
});

// Rendering hundreds of messages in a busy machine's DOM emulation can take many seconds.
describe('a long chat', { timeout: 60_000 }, () => {
  /** A chat of `count` messages, "Message <i>." each; a few are the assistant's. */
  const chat = (count: number, prefix = 'm'): ChatMessage[] =>
    Array.from({ length: count }, (_, i) => ({
      id: `${prefix}-${i}`,
      role: i % 50 === 1 ? 'assistant' : 'user',
      content: `Message ${i}.`,
    }));
  // Plain selectors: role queries over a thousand rows would take longer than the steps they wait for.
  const rows = () => Array.from(document.querySelector('ul[aria-label="Chat messages"]')!.children);
  const texts = () => rows().map((row) => row.querySelector('p, [data-variant]')?.textContent);
  const expected = (messages: readonly ChatMessage[]) => messages.map((message) => message.content);
  /** A log whose content is 100 px a message and whose view is `view` px tall. */
  const measuredLog = (view = 0) => {
    const log = screen.getByTestId('chat-transcript');
    Object.defineProperty(log, 'scrollHeight', { configurable: true, get: () => rows().length * 100 });
    Object.defineProperty(log, 'clientHeight', { configurable: true, value: view });
    return log;
  };
  const type = () => fireEvent.keyDown(document.body, { key: 'a' });
  const allShown = async (count: number) =>
    waitFor(() => expect(rows()).toHaveLength(count), { timeout: 50_000, interval: 20 });

  it.each([
    [1, 1],
    [openingMessages, openingMessages],
    [openingMessages + 1, openingMessages],
    [200, openingMessages],
  ])('of %i messages opens with the newest %i, then holds every one in order', async (count, first) => {
    const messages = chat(count);
    render(<ChatTranscript messages={messages} busy={false} />);
    expect(texts()).toEqual(expected(messages.slice(count - first)));
    await allShown(count);
    expect(texts()).toEqual(expected(messages));
    expect(screen.getByRole('log').getAttribute('aria-busy')).toBeNull();
  });

  it('is marked busy while older messages are added, so that they are not announced', async () => {
    render(<ChatTranscript messages={chat(100)} busy={false} />);
    expect(screen.getByRole('log').getAttribute('aria-busy')).toBe('true');
    await allShown(100);
    expect(screen.getByRole('log').getAttribute('aria-busy')).toBeNull();
  });

  it('reaches its first message by scrolling up', () => {
    const messages = chat(500);
    render(<ChatTranscript messages={messages} busy={false} />);
    const log = measuredLog(800);
    for (let scrolls = 0; rows().length < 500 && scrolls < 500 / openingMessages; scrolls += 1) {
      log.scrollTop = 0;
      fireEvent.scroll(log);
    }
    expect(texts()).toEqual(expected(messages));
  });

  it('keeps the end in view while older messages come in, and a view scrolled up where it was', async () => {
    render(<ChatTranscript messages={chat(300)} busy={false} />);
    const log = measuredLog();
    log.scrollTop = log.scrollHeight;
    await waitFor(() => expect(rows().length).toBeGreaterThan(openingMessages + 10), { timeout: 50_000, interval: 5 });
    expect(log.scrollTop).toBe(log.scrollHeight);
    // Scrolled up: the same message stays at the top of the view as older ones come in above it.
    log.scrollTop = 300;
    const fromEnd = log.scrollHeight - log.scrollTop;
    const before = rows().length;
    await waitFor(() => expect(rows().length).toBeGreaterThan(before), { timeout: 50_000, interval: 5 });
    expect(log.scrollHeight - log.scrollTop).toBe(fromEnd);
    await allShown(300);
    expect(log.scrollHeight - log.scrollTop).toBe(fromEnd);
  });

  it('waits while the user types, and adds older messages at once when scrolled near them', async () => {
    render(<ChatTranscript messages={chat(300)} busy={false} />);
    const log = measuredLog(800);
    type();
    await new Promise((resolve) => setTimeout(resolve, typingPauseMs / 2));
    type();
    await new Promise((resolve) => setTimeout(resolve, typingPauseMs / 2));
    expect(rows()).toHaveLength(openingMessages);
    // Within a screen of the first shown message: the next ones come with the scroll, typing or not.
    log.scrollTop = 500;
    fireEvent.scroll(log);
    expect(rows()).toHaveLength(2 * openingMessages);
    expect(log.scrollTop).toBe(500 + openingMessages * 100);
    // Once typing stops the rest follow.
    await allShown(300);
  });

  it('opens another chat with its newest messages, and keeps adding older ones while new ones arrive', async () => {
    const first = chat(300);
    const { rerender } = render(<ChatTranscript messages={first} busy={false} />);
    await waitFor(() => expect(rows().length).toBeGreaterThan(openingMessages), { timeout: 50_000, interval: 5 });
    const second = chat(300, 'other');
    rerender(<ChatTranscript messages={second} busy={false} />);
    expect(texts()).toEqual(expected(second.slice(300 - openingMessages)));
    const longer = [...second, { id: 'new', role: 'user' as const, content: 'Message new.' }];
    rerender(<ChatTranscript messages={longer} busy={false} />);
    expect(texts().at(-1)).toBe('Message new.');
    await allShown(301);
    expect(texts()).toEqual(expected(longer));
  });
});
