// The assistant's saved chats: the records, their repair when read, titles and ids, the stored and the live
// form of messages, draft attachments, and the two copies under "orvantelixAiChats" (the application
// configuration first, the web view's local storage as its mirror). Loading and saving never fail.

import { appConfig, isObject } from '../../frame';

export const aiChatsKey = 'orvantelixAiChats';
export const newChatTitle = 'New chat';
export const chatTitleMaxChars = 56;
const chatTitleCutChars = 53;

export interface AttachmentPart {
  name: string;
  isImage: boolean;
  /** A preview of an image attached in this run of the program; never stored. */
  objectUrl?: string | null;
}

export interface ChatMessage {
  id: string;
  role: 'user' | 'assistant';
  content: string;
  thinking?: string;
  attachmentParts?: AttachmentPart[];
  /** The provider's content blocks of an assistant answer, kept in memory for later requests only. */
  apiAssistantBlocks?: unknown[];
  /** An answer still streaming: shown, but never saved until its turn has written the finished message. */
  streaming?: boolean;
}

export interface ChatSession {
  id: string;
  title: string;
  createdAt: number;
  updatedAt: number;
  messages: ChatMessage[];
}

export interface AiChatsState {
  activeSessionId: string;
  sessions: ChatSession[];
}

export interface DraftAttachment {
  id: string;
  file: File;
  isImage: boolean;
  objectUrl: string | null;
}

const isNonBlankText = (value: unknown): value is string => typeof value === 'string' && value.trim() !== '';

function randomHex(digits: number): string {
  let text = '';
  while (text.length < digits) text += Math.floor(Math.random() * 0x100000000).toString(16);
  return text.slice(0, digits);
}

/** A random UUID where the web view offers one, else the prefix, the time in ms and random hex digits. */
function newId(uuidPrefix: string, fallbackPrefix: string): string {
  const uuid = globalThis.crypto?.randomUUID?.();
  return uuid ? `${uuidPrefix}${uuid}` : `${fallbackPrefix}${Date.now()}-${randomHex(12)}`;
}

export const newChatSessionId = (): string => newId('zv-', 'zv-');
export const newAttachmentId = (): string => newId('', 'a-');
/** A chat message's id (also a pending edit's): a random UUID, else "m-", the time in ms and hex digits. */
export const newMessageId = (): string => newId('', 'm-');

export function newChatSession(): ChatSession {
  const now = Date.now();
  return { id: newChatSessionId(), title: newChatTitle, createdAt: now, updatedAt: now, messages: [] };
}

export function defaultAiChatsState(): AiChatsState {
  const session = newChatSession();
  return { activeSessionId: session.id, sessions: [session] };
}

function storedParts(value: unknown): AttachmentPart[] | undefined {
  if (!Array.isArray(value) || value.length === 0) return undefined;
  const parts = value.flatMap((part): AttachmentPart[] =>
    isObject(part) && typeof part.name === 'string' ? [{ name: part.name, isImage: Boolean(part.isImage) }] : [],
  );
  return parts.length > 0 ? parts : undefined;
}

/** One message in its stored form, or undefined when the value cannot be one. */
function storedMessage(value: unknown): ChatMessage | undefined {
  if (!isObject(value)) return undefined;
  const { id, role, content } = value;
  if ((role !== 'user' && role !== 'assistant') || !isNonBlankId(id) || typeof content !== 'string') return undefined;
  const message: ChatMessage = { id, role, content };
  if (role === 'assistant' && isNonBlankText(value.thinking)) message.thinking = value.thinking;
  const parts = storedParts(value.attachmentParts);
  if (parts) message.attachmentParts = parts;
  return message;
}

const isNonBlankId = (value: unknown): value is string => typeof value === 'string' && value !== '';

export function normalizeChatSession(value: unknown): ChatSession | undefined {
  if (!isObject(value) || !isNonBlankId(value.id)) return undefined;
  const title = isNonBlankText(value.title) ? value.title.trim() : newChatTitle;
  const createdAt = typeof value.createdAt === 'number' && Number.isFinite(value.createdAt) ? value.createdAt : Date.now();
  const updatedAt = typeof value.updatedAt === 'number' && Number.isFinite(value.updatedAt) ? value.updatedAt : createdAt;
  const messages = Array.isArray(value.messages)
    ? value.messages.flatMap((entry) => {
        const message = storedMessage(entry);
        return message ? [message] : [];
      })
    : [];
  return { id: value.id, title, createdAt, updatedAt, messages };
}

export function normalizeAiChatsState(value: unknown): AiChatsState {
  if (!isObject(value)) return defaultAiChatsState();
  const sessions = (Array.isArray(value.sessions) ? value.sessions : []).flatMap((entry) => {
    const session = normalizeChatSession(entry);
    return session ? [session] : [];
  });
  if (sessions.length === 0) return defaultAiChatsState();
  const { activeSessionId } = value;
  if (isNonBlankId(activeSessionId) && sessions.some((session) => session.id === activeSessionId)) {
    return { activeSessionId, sessions };
  }
  // Array sort is stable: sessions of equal time keep their stored order.
  const sorted = [...sessions].sort((a, b) => b.updatedAt - a.updatedAt);
  return { activeSessionId: sorted[0]!.id, sessions: sorted };
}

function cutTitle(title: string): string {
  return title.length > chatTitleMaxChars ? `${title.slice(0, chatTitleCutChars)}…` : title;
}

export function deriveChatTitle(title: unknown, firstUserText?: unknown): string {
  const current = isNonBlankText(title) ? title.trim() : newChatTitle;
  if (current === newChatTitle && typeof firstUserText === 'string') {
    const line = firstUserText.split('\n').find((candidate) => candidate.trim() !== '');
    return line === undefined ? newChatTitle : cutTitle(line.trim());
  }
  return cutTitle(current);
}

export function chatTitleFor(title: unknown, messages: readonly ChatMessage[]): string {
  const first = (Array.isArray(messages) ? messages : []).find(
    (message) => message?.role === 'user' && isNonBlankText(message.content),
  );
  return deriveChatTitle(title, first?.content);
}

/** The messages as they are stored: no preview URLs, no provider blocks. */
export function toStoredMessages(messages: readonly ChatMessage[]): ChatMessage[] {
  return messages
    .filter((message) => message.streaming !== true)
    .map((message) => {
      const stored: ChatMessage = { id: message.id, role: message.role, content: message.content };
      if (message.attachmentParts && message.attachmentParts.length > 0) {
        stored.attachmentParts = message.attachmentParts.map((part) => ({
          name: part.name,
          isImage: Boolean(part.isImage),
        }));
      }
      if (message.role === 'assistant' && isNonBlankText(message.thinking)) stored.thinking = message.thinking;
      return stored;
    });
}

/** Stored messages back into a transcript; restored images have no preview. */
export function toLiveMessages(value: unknown): ChatMessage[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((entry): ChatMessage[] => {
    if (!isObject(entry)) return [];
    const message: ChatMessage = {
      id: entry.id as string,
      role: entry.role as ChatMessage['role'],
      content: entry.content as string,
    };
    if (Array.isArray(entry.attachmentParts)) {
      message.attachmentParts = entry.attachmentParts
        .filter(isObject)
        .map((part) => ({ name: part.name as string, isImage: Boolean(part.isImage) }));
    }
    if (entry.role === 'assistant' && isNonBlankText(entry.thinking)) message.thinking = entry.thinking;
    return [message];
  });
}

const partsText = (message: ChatMessage): string => JSON.stringify(message.attachmentParts ?? null);

export function sameStoredMessages(a: readonly ChatMessage[], b: readonly ChatMessage[]): boolean {
  if (a.length !== b.length) return false;
  return a.every((message, index) => {
    const other = b[index];
    return (
      other !== undefined &&
      message.id === other.id &&
      message.content === other.content &&
      message.role === other.role &&
      (message.thinking ?? '') === (other.thinking ?? '') &&
      partsText(message) === partsText(other)
    );
  });
}

export function toDraftAttachments(files: Iterable<File> | ArrayLike<File>): DraftAttachment[] {
  return Array.from(files).map((file) => {
    const isImage = typeof file.type === 'string' && file.type.startsWith('image/');
    return { id: newAttachmentId(), file, isImage, objectUrl: isImage ? URL.createObjectURL(file) : null };
  });
}

/** What the sent message carries; from then on the message owns the preview URL. */
export function draftToAttachmentPart(draft: DraftAttachment): AttachmentPart {
  return { name: draft.file.name, isImage: draft.isImage, objectUrl: draft.objectUrl };
}

export function revokeDraftAttachmentUrl(draft: DraftAttachment): void {
  if (!draft.objectUrl) return;
  try {
    URL.revokeObjectURL(draft.objectUrl);
  } catch {
    // A URL that cannot be released is left to the page's end.
  }
}

export interface MessagesRef {
  current: ChatMessage[] | null | undefined;
}

export function readMessagesRef(ref: MessagesRef): ChatMessage[] {
  return Array.isArray(ref.current) ? ref.current : [];
}

export function writeMessagesRef(
  ref: MessagesRef,
  next: ChatMessage[] | ((current: ChatMessage[]) => ChatMessage[]),
): ChatMessage[] {
  const value = typeof next === 'function' ? next(readMessagesRef(ref)) : next;
  ref.current = value;
  return value;
}

/** The configuration store as the chats use it. */
export interface ChatsConfig {
  init(): Promise<unknown>;
  get(key: string, fallback?: unknown): unknown;
  set(key: string, value: unknown): Promise<void>;
}

export interface ChatsStores {
  config?: ChatsConfig;
  /** The web view's local storage; undefined where there is none. */
  storage?: () => Storage | undefined;
}

const pageStorage = (): Storage | undefined => (typeof localStorage === 'undefined' ? undefined : localStorage);

/** The mirror's copy, or undefined when there is none or it cannot be read. */
function readStorageCopy(storage: () => Storage | undefined): unknown {
  try {
    const text = storage()?.getItem(aiChatsKey);
    return typeof text === 'string' ? JSON.parse(text) : undefined;
  } catch {
    return undefined;
  }
}

/** A usable stored value: an object holding at least one session that survives repair. */
function usableChats(value: unknown): boolean {
  return isObject(value) && Array.isArray(value.sessions) && value.sessions.some((s) => normalizeChatSession(s));
}

export async function loadAiChats({ config = appConfig, storage = pageStorage }: ChatsStores = {}): Promise<AiChatsState> {
  let read: unknown = null;
  try {
    await config.init();
    read = config.get(aiChatsKey, null) ?? null;
  } catch (error) {
    console.warn(`[${aiChatsKey}] configuration unavailable, reading the local copy:`, error);
  }
  if (usableChats(read)) return normalizeAiChatsState(read);
  // Nothing read, or a value that cannot be used: the local copy comes before the defaults.
  return normalizeAiChatsState(readStorageCopy(storage));
}

export async function saveAiChats(
  state: AiChatsState,
  { config = appConfig, storage = pageStorage }: ChatsStores = {},
): Promise<void> {
  const value = normalizeAiChatsState(state);
  try {
    await config.init();
    await config.set(aiChatsKey, value);
  } catch (error) {
    console.warn(`[${aiChatsKey}] saving the configuration failed, keeping the local copy:`, error);
  }
  try {
    storage()?.setItem(aiChatsKey, JSON.stringify(value));
  } catch (error) {
    console.error(`[${aiChatsKey}] localStorage save failed:`, error);
  }
}
