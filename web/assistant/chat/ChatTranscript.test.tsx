import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { ChatMessage } from './chatStore';
import { ChatTranscript, showsWorkingRow } from './ChatTranscript';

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
    const log = screen.getByRole('log');
    Object.defineProperty(log, 'scrollHeight', { configurable: true, value: 900 });
    log.scrollTop = 0;
    rerender(<ChatTranscript messages={[user, assistant('More')]} busy={false} />);
    expect(log.scrollTop).toBe(900);
    log.scrollTop = 0;
    rerender(<ChatTranscript messages={[user, assistant('More')]} busy statusText="x" />);
    expect(log.scrollTop).toBe(900);
  });
});
