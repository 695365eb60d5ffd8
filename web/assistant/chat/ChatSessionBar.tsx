// The bar above the transcript: a new chat, the history of saved chats and the active chat's title.

import { memo, useState } from 'react';
import {
  Add,
  ArrowDown2,
  Button,
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuLabel,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
  joinClassNames,
  Trash,
} from '../../frame';
import type { ChatSession } from './chatStore';

export interface ChatSessionBarProps {
  /** The saved chats have loaded. */
  ready: boolean;
  sessions: readonly ChatSession[];
  activeSessionId: string;
  onNewChat: () => void;
  onSelectSession: (id: string) => void;
  onDeleteSession: (id: string) => void;
  /** A file edit waits for Accept or Undo, or a request runs. */
  blockNewChat: boolean;
  /** A file edit waits for Accept or Undo. */
  blockChatsMenu: boolean;
  /** A file edit waits for Accept or Undo, or a request runs. */
  blockSelectOrDelete: boolean;
  /** The transcript has no message. */
  currentChatEmpty: boolean;
}

export const emptyChatTooltip = 'You already have an empty chat';
const untitled = 'New chat';

/** The local date and time with a short month name and two-digit hour and minute; empty when it cannot be. */
export function formatChatTime(ms: unknown): string {
  if (typeof ms !== 'number' || !Number.isFinite(ms)) return '';
  try {
    return chatTimeFormat().format(new Date(ms));
  } catch {
    return '';
  }
}

let chatTimeFormatter: Intl.DateTimeFormat | undefined;

/** One formatter for every row: making one costs far more than formatting with it. */
function chatTimeFormat(): Intl.DateTimeFormat {
  chatTimeFormatter ??= new Intl.DateTimeFormat(undefined, {
    month: 'short',
    day: 'numeric',
    hour: '2-digit',
    minute: '2-digit',
  });
  return chatTimeFormatter;
}

/** The sessions newest first; equal times keep their order, and a time that is not a number sorts last. */
export function historyOrder(sessions: readonly ChatSession[]): ChatSession[] {
  const time = (session: ChatSession) => (Number.isFinite(session.updatedAt) ? session.updatedAt : -Infinity);
  return sessions
    .map((session, index) => ({ session, index }))
    .sort((a, b) => {
      const [ta, tb] = [time(a.session), time(b.session)];
      if (ta !== tb) return tb > ta ? 1 : -1;
      return a.index - b.index;
    })
    .map(({ session }) => session);
}

function titleOf(session: ChatSession | undefined): string {
  const title = typeof session?.title === 'string' ? session.title.trim() : '';
  return title === '' ? untitled : title;
}

// Drawn again only when its inputs change: typing in the message box beside it leaves it alone.
export const ChatSessionBar = memo(function ChatSessionBar({
  ready,
  sessions,
  activeSessionId,
  onNewChat,
  onSelectSession,
  onDeleteSession,
  blockNewChat,
  blockChatsMenu,
  blockSelectOrDelete,
  currentChatEmpty,
}: ChatSessionBarProps) {
  const [menuOpen, setMenuOpen] = useState(false);
  // A waiting edit blocks the menu: an open one closes rather than coming back once the edit is settled.
  if (menuOpen && blockChatsMenu) setMenuOpen(false);

  if (!ready) {
    return (
      <div className="flex h-9 shrink-0 items-center px-2 text-[12px] text-text-tertiary" aria-hidden>
        Loading saved chats…
      </div>
    );
  }

  const newChatBlocked = blockNewChat || currentChatEmpty;
  const activeTitle = titleOf(sessions.find((session) => session.id === activeSessionId));
  const ordered = historyOrder(sessions);

  return (
    <div className="flex h-9 shrink-0 items-center gap-1 border-b border-border-subtle px-2" data-testid="chat-session-bar">
      <Button
        type="button"
        variant="ghost"
        size="xs"
        icon={<Add size={14} variant="Linear" color="currentColor" />}
        disabled={newChatBlocked}
        title={currentChatEmpty && !blockNewChat ? emptyChatTooltip : undefined}
        onClick={() => {
          if (!blockNewChat && !currentChatEmpty) onNewChat();
        }}
      >
        New chat
      </Button>
      <DropdownMenu open={menuOpen} onOpenChange={setMenuOpen}>
        <DropdownMenuTrigger asChild>
          <Button
            type="button"
            variant="ghost"
            size="xs"
            disabled={blockChatsMenu}
            trailingIcon={
              <ArrowDown2
                size={12}
                variant="Linear"
                color="currentColor"
                className={joinClassNames('transition-transform', menuOpen && 'rotate-180')}
              />
            }
          >
            Chats
          </Button>
        </DropdownMenuTrigger>
        <DropdownMenuContent align="start" minWidth={240} className="max-h-[min(320px,50vh)]">
          <DropdownMenuLabel>Chat history</DropdownMenuLabel>
          <DropdownMenuSeparator />
          {ordered.length === 0 ? (
            <div className="px-3 py-2 text-[12px] text-text-tertiary">No saved chats</div>
          ) : (
            <ul aria-label="Previous chats" className="max-h-[min(280px,40vh)] max-w-[320px] overflow-y-auto">
              {ordered.map((session) => {
                const title = typeof session.title === 'string' ? session.title.trim() : '';
                const time = formatChatTime(session.updatedAt);
                const active = session.id === activeSessionId;
                return (
                  <li
                    key={session.id}
                    aria-current={active ? 'true' : undefined}
                    className={joinClassNames('flex items-center gap-1 rounded-md', active && 'bg-bg-elevated')}
                  >
                    <button
                      type="button"
                      disabled={blockSelectOrDelete}
                      title={time}
                      className="flex min-w-0 flex-1 flex-col rounded-md px-2 py-1 text-left enabled:hover:bg-bg-hover disabled:opacity-40"
                      onClick={() => {
                        if (blockSelectOrDelete) return;
                        onSelectSession(session.id);
                        setMenuOpen(false);
                      }}
                    >
                      <span className="truncate text-[13px] text-text-primary">{title === '' ? untitled : title}</span>
                      <span className="text-[11px] text-text-tertiary">{time}</span>
                    </button>
                    <button
                      type="button"
                      disabled={blockSelectOrDelete}
                      title="Delete chat"
                      aria-label={title === '' ? 'Delete chat' : `Delete ${title}`}
                      className="flex h-7 w-7 shrink-0 items-center justify-center rounded-md text-text-tertiary enabled:hover:bg-bg-hover enabled:hover:text-error disabled:opacity-40"
                      onClick={(event) => {
                        event.stopPropagation();
                        if (!blockSelectOrDelete) onDeleteSession(session.id);
                      }}
                    >
                      <Trash size={14} variant="Linear" color="currentColor" />
                    </button>
                  </li>
                );
              })}
            </ul>
          )}
        </DropdownMenuContent>
      </DropdownMenu>
      <span
        className="ml-auto min-w-0 truncate text-[12px] text-text-secondary"
        title={activeTitle}
        data-testid="chat-title"
      >
        {activeTitle}
      </span>
    </div>
  );
});
