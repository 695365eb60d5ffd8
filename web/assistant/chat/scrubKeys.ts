// The user's provider keys never stand in a chat: a reply that echoes a key (or a message the user pasted it
// into) is shown and saved with the key replaced, as failure texts are.

import { withoutSecret } from '../../frame';
import type { ChatSession } from './chatStore';
import { providerOrder, type ModelKeys } from './modelKeys';

/** The keys in force, longest first, so that a key that contains another is replaced whole. */
export function providerKeysOf(keys: ModelKeys): string[] {
  const values = providerOrder
    .map((provider) => keys[provider])
    .filter((key): key is string => typeof key === 'string')
    .map((key) => key.trim())
    .filter((key) => key !== '');
  return [...new Set(values)].sort((a, b) => b.length - a.length);
}

export function scrubKeys(text: string, keys: readonly string[]): string {
  let out = text;
  for (const key of keys) out = withoutSecret(out, key);
  return out;
}

interface HasTexts {
  content: string;
  thinking?: string;
}

/** The messages with the keys replaced; the same list (and the same messages) where nothing changed. */
export function scrubMessages<T extends HasTexts>(messages: T[], keys: readonly string[]): T[] {
  if (keys.length === 0) return messages;
  let changed = false;
  const out = messages.map((message) => {
    const content = scrubKeys(message.content, keys);
    const thinking = typeof message.thinking === 'string' ? scrubKeys(message.thinking, keys) : message.thinking;
    if (content === message.content && thinking === message.thinking) return message;
    changed = true;
    return thinking === undefined ? { ...message, content } : { ...message, content, thinking };
  });
  return changed ? out : messages;
}

/** The sessions with the keys replaced in every stored message and title. */
export function scrubSessions(sessions: ChatSession[], keys: readonly string[]): ChatSession[] {
  if (keys.length === 0) return sessions;
  let changed = false;
  const out = sessions.map((session) => {
    const messages = scrubMessages(session.messages, keys);
    const title = scrubKeys(session.title, keys);
    if (messages === session.messages && title === session.title) return session;
    changed = true;
    return { ...session, title, messages };
  });
  return changed ? out : sessions;
}
