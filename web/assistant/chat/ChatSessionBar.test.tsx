import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ChatSession } from './chatStore';
import { ChatSessionBar, formatChatTime, historyOrder, type ChatSessionBarProps } from './ChatSessionBar';

afterEach(cleanup);

const session = (id: string, title: string, updatedAt: number): ChatSession => ({
  id,
  title,
  createdAt: 0,
  updatedAt,
  messages: [],
});

const sessions = [
  session('a', 'Older', Date.UTC(2026, 0, 5, 9, 7)),
  session('b', 'Newest', Date.UTC(2026, 2, 1, 14, 30)),
  session('c', '', Date.UTC(2026, 0, 5, 9, 7)),
  session('d', 'Broken time', Number.NaN),
];

function renderBar(overrides: Partial<ChatSessionBarProps> = {}) {
  const props: ChatSessionBarProps = {
    ready: true,
    sessions,
    activeSessionId: 'b',
    onNewChat: vi.fn(),
    onSelectSession: vi.fn(),
    onDeleteSession: vi.fn(),
    blockNewChat: false,
    blockChatsMenu: false,
    blockSelectOrDelete: false,
    currentChatEmpty: false,
    ...overrides,
  };
  const view = render(<ChatSessionBar {...props} />);
  return { props, rerender: (next: Partial<ChatSessionBarProps>) => view.rerender(<ChatSessionBar {...props} {...next} />) };
}

const newChat = () => screen.getByRole('button', { name: 'New chat' });
const chats = () => screen.getByRole('button', { name: 'Chats' });
const rows = () => within(screen.getByRole('list', { name: 'Previous chats' })).getAllByRole('listitem');

describe('formatChatTime', () => {
  it('gives the local short month, day, hour and minute, and nothing for a time that is not a number', () => {
    const when = new Date(2026, 4, 9, 7, 5).getTime();
    const expected = new Intl.DateTimeFormat(undefined, {
      month: 'short',
      day: 'numeric',
      hour: '2-digit',
      minute: '2-digit',
    }).format(when);
    expect(formatChatTime(when)).toBe(expected);
    expect(formatChatTime(when)).toMatch(/05/);
    for (const bad of [Number.NaN, Number.POSITIVE_INFINITY, undefined, '2026']) expect(formatChatTime(bad)).toBe('');
    // Beyond the range of a date the formatter throws.
    expect(formatChatTime(8.64e15 + 1)).toBe('');
  });
});

describe('historyOrder', () => {
  it('puts the newest first, keeps equal times in list order and a broken time last', () => {
    expect(historyOrder(sessions).map((s) => s.id)).toEqual(['b', 'a', 'c', 'd']);
    expect(historyOrder([session('x', '', 5), session('y', '', 5), session('z', '', 5)]).map((s) => s.id)).toEqual([
      'x',
      'y',
      'z',
    ]);
  });
});

describe('ChatSessionBar', () => {
  it('shows only the loading text until the chats are loaded', () => {
    renderBar({ ready: false });
    expect(screen.queryByRole('button')).toBeNull();
    expect(document.body.textContent).toBe('Loading saved chats…');
    expect(document.body.querySelector('[aria-hidden]')?.textContent).toBe('Loading saved chats…');
  });

  it('shows the active title with its tooltip, or "New chat" for an untitled or unknown chat', () => {
    const { rerender } = renderBar();
    expect(screen.getByTestId('chat-title').textContent).toBe('Newest');
    expect(screen.getByTestId('chat-title').getAttribute('title')).toBe('Newest');
    rerender({ activeSessionId: 'c' });
    expect(screen.getByTestId('chat-title').textContent).toBe('New chat');
    rerender({ activeSessionId: 'gone' });
    expect(screen.getByTestId('chat-title').textContent).toBe('New chat');
  });

  it.each([
    ['nothing blocks', {}, true, null],
    ['the chat is empty', { currentChatEmpty: true }, false, 'You already have an empty chat'],
    ['a request runs', { blockNewChat: true }, false, null],
    ['a request runs in an empty chat', { blockNewChat: true, currentChatEmpty: true }, false, null],
  ])('New chat when %s', (_name, blocks, enabled, tooltip) => {
    const { props } = renderBar(blocks);
    expect((newChat() as HTMLButtonElement).disabled).toBe(!enabled);
    expect(newChat().getAttribute('title')).toBe(tooltip);
    fireEvent.click(newChat());
    expect(props.onNewChat).toHaveBeenCalledTimes(enabled ? 1 : 0);
  });

  it('opens the history newest first with times as tooltips and the active row marked; selecting closes it', () => {
    const { props } = renderBar();
    expect(screen.queryByRole('menu')).toBeNull();
    fireEvent.click(chats());
    const menu = screen.getByRole('menu');
    expect(within(menu).getByText('Chat history')).toBeTruthy();
    expect(within(menu).getByRole('separator')).toBeTruthy();
    expect(rows().map((row) => row.querySelector('button span')?.textContent)).toEqual([
      'Newest',
      'Older',
      'New chat',
      'Broken time',
    ]);
    expect(rows().map((row) => row.getAttribute('aria-current'))).toEqual(['true', null, null, null]);
    const selectButton = rows()[1]!.querySelector('button')!;
    expect(selectButton.getAttribute('title')).toBe(formatChatTime(sessions[0]!.updatedAt));
    expect(selectButton.textContent).toBe(`Older${formatChatTime(sessions[0]!.updatedAt)}`);
    expect(rows()[3]!.querySelector('button')!.getAttribute('title')).toBe('');
    expect(within(rows()[2]!).getByRole('button', { name: 'Delete chat' }).getAttribute('title')).toBe('Delete chat');
    fireEvent.click(selectButton);
    expect(props.onSelectSession).toHaveBeenCalledWith('a');
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('deletes from the history and keeps the menu open', () => {
    const { props, rerender } = renderBar();
    fireEvent.click(chats());
    fireEvent.click(screen.getByRole('button', { name: 'Delete Older' }));
    expect(props.onDeleteSession).toHaveBeenCalledWith('a');
    expect(props.onSelectSession).not.toHaveBeenCalled();
    rerender({ sessions: sessions.filter((s) => s.id !== 'a') });
    expect(screen.getByRole('menu')).toBeTruthy();
    expect(rows()).toHaveLength(3);
  });

  it('while a request runs the rows are disabled and the menu still opens', () => {
    const { props } = renderBar({ blockNewChat: true, blockSelectOrDelete: true });
    fireEvent.click(chats());
    for (const row of rows()) {
      for (const button of within(row).getAllByRole('button')) {
        expect((button as HTMLButtonElement).disabled).toBe(true);
        fireEvent.click(button);
      }
    }
    expect(props.onSelectSession).not.toHaveBeenCalled();
    expect(props.onDeleteSession).not.toHaveBeenCalled();
  });

  it('while an edit waits the Chats button is disabled and an open menu closes', () => {
    const { rerender } = renderBar();
    fireEvent.click(chats());
    expect(chats().getAttribute('aria-expanded')).toBe('true');
    rerender({ blockChatsMenu: true, blockNewChat: true, blockSelectOrDelete: true });
    expect((chats() as HTMLButtonElement).disabled).toBe(true);
    expect(screen.queryByRole('menu')).toBeNull();
    rerender({});
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('says so when there are no saved chats, and closes on Escape and on a press outside', () => {
    renderBar({ sessions: [] });
    fireEvent.click(chats());
    expect(within(screen.getByRole('menu')).getByText('No saved chats')).toBeTruthy();
    expect(screen.queryByRole('list', { name: 'Previous chats' })).toBeNull();
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    fireEvent.click(chats());
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole('menu')).toBeNull();
  });
});
