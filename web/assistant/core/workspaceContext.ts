// What every model turn carries: a bounded markdown snapshot of the IDE workspace, and the chat turned into the
// provider's message list (the last 52 messages, earlier answers compacted, two cache breakpoints, and a last
// user message that holds the mode's instructions, the snapshot and the request). Lengths count UTF-16 units.

import { type IdeFolder, type IdeTab } from '../../workspace';
import type { ChatMessage } from '../chat/chatStore';
import { markCacheBreakpoint, promptCacheControl, type ApiMessage, type ContentBlock } from './providerClient';
import { compactAssistantHistoryText } from './replyProtocol';
import { modeInstructions } from './systemPrompt';
import { isObject } from '../../frame';

export const contextFileChars = 12000;
export const contextActiveFileChars = contextFileChars * 2;
export const contextOtherFileChars = Math.floor(contextFileChars * 0.65);
export const contextMaxOtherTabs = 64;
export const contextOtherFilesBudget = 110000;
export const contextMinimumCut = 2000;
export const contextHeadroom = 200;
export const apiMessageWindow = 52;

export const contextTruncatedMarker = '/* …truncated for context … */';
export const noFolderText = '(no folder linked — set a workspace folder in the Files sidebar)';
export const noActiveTabText = 'ACTIVE: (no tab is selected in the editor)';
export const workspaceLoadingText = '(workspace is still loading)';
export const noUserMessageText = 'Orvantelix AI: conversation must end with a user message.';
export const missingLatestUserText = 'Orvantelix AI: the latest user message is missing from the conversation snapshot.';

export function truncateForContext(text: unknown, limit = contextFileChars): string {
  const value = typeof text === 'string' ? text : '';
  return value.length <= limit ? value : `${value.slice(0, limit)}\n\n${contextTruncatedMarker}`;
}

export interface WorkspaceSnapshotInput {
  workspaceRootPath?: unknown;
  activeTab?: IdeTab | null;
  tabs?: readonly IdeTab[] | unknown;
  folders?: readonly IdeFolder[] | unknown;
}

function otherFileBlocks(tabs: readonly IdeTab[], activeTab: IdeTab | null | undefined): string[] {
  const others = tabs.filter((tab) => !activeTab || tab.tabId !== activeTab.tabId).slice(0, contextMaxOtherTabs);
  const blocks: string[] = [];
  let remaining = contextOtherFilesBudget;
  for (const tab of others) {
    const header = `## ${tab.title}\n\n`;
    const cut = Math.min(contextOtherFileChars, Math.max(contextMinimumCut, remaining - header.length - contextHeadroom));
    const block = header + truncateForContext(tab.content, cut);
    // The first block that does not fit ends the list, even when later files are shorter.
    if (block.length > remaining) break;
    blocks.push(block);
    remaining -= block.length;
  }
  return blocks;
}

export function buildWorkspaceContext({ workspaceRootPath, activeTab, tabs, folders }: WorkspaceSnapshotInput): string {
  const tabList: readonly IdeTab[] = Array.isArray(tabs) ? tabs : [];
  const folderList: readonly IdeFolder[] = Array.isArray(folders) ? folders : [];
  const root = typeof workspaceRootPath === 'string' && workspaceRootPath.trim() !== '' ? workspaceRootPath.trim() : '';
  const index = tabList.map((tab) => {
    const folder = folderList.find((candidate) => candidate.id === tab.folderId);
    return folder ? `- ${tab.title}  [folder: ${folder.name}]` : `- ${tab.title}`;
  });
  const active =
    activeTab && typeof activeTab.title === 'string'
      ? `## ACTIVE (user’s current tab): ${activeTab.title}\n\n${truncateForContext(activeTab.content, contextActiveFileChars)}`
      : noActiveTabText;
  const blocks = otherFileBlocks(tabList, activeTab);
  const others =
    blocks.length === 0
      ? ''
      : '\n\n---\n\nOther workspace files (content may be truncated per file or by total size budget):\n\n' +
        blocks.join('\n\n---\n\n');
  return (
    `Workspace folder on disk: ${root || noFolderText}\n\n` +
    `File index (tab \`title\` is the filename, including .py):\n${index.join('\n')}\n\n` +
    `${active}\n${others}\n`
  );
}

export function lastUserText(conversation: readonly ChatMessage[]): string {
  for (let i = conversation.length - 1; i >= 0; i -= 1) {
    const message = conversation[i];
    if (message?.role === 'user') return typeof message.content === 'string' ? message.content : '';
  }
  return '';
}

export function attachmentNote(count: number): string {
  return `[Note: ${count} attachment(s) were not sent to the model in this build — describe key details in text.]`;
}

/** The provider's blocks of an earlier answer, with their texts compacted and reasoning kept. */
export function compactAssistantBlocks(blocks: readonly unknown[]): ContentBlock[] {
  return blocks.map((block) => {
    if (isObject(block) && block.type === 'thinking') {
      const thinking: ContentBlock = {
        type: 'thinking',
        thinking: typeof block.thinking === 'string' ? block.thinking : '',
      };
      if (typeof block.signature === 'string' && block.signature !== '') thinking.signature = block.signature;
      return thinking;
    }
    if (isObject(block) && block.type === 'text' && typeof block.text === 'string') {
      return { type: 'text', text: compactAssistantHistoryText(block.text) };
    }
    return block as ContentBlock;
  });
}

export function assistantHistoryContent(message: ChatMessage): string | ContentBlock[] {
  const blocks = message.apiAssistantBlocks;
  if (Array.isArray(blocks) && blocks.length > 0) return compactAssistantBlocks(blocks);
  return compactAssistantHistoryText(typeof message.content === 'string' ? message.content : '');
}

function userText(message: ChatMessage): string {
  const text = typeof message.content === 'string' ? message.content : '';
  const count = Array.isArray(message.attachmentParts) ? message.attachmentParts.length : 0;
  return count > 0 ? `${text}\n${attachmentNote(count)}` : text;
}

function toApiMessages(messages: readonly ChatMessage[]): ApiMessage[] {
  return messages.flatMap((message): ApiMessage[] => {
    if (message?.role === 'user') return [{ role: 'user', content: userText(message) }];
    if (message?.role === 'assistant') return [{ role: 'assistant', content: assistantHistoryContent(message) }];
    return [];
  });
}

export interface ApiMessageOptions {
  assistantMode?: unknown;
  continuationUserText?: unknown;
}

/** The last message's two blocks: the instructions with their own cache marker, then the context and the text. */
function closingBlocks(instructions: string, context: string, label: string, text: string): ContentBlock[] {
  return [
    { type: 'text', text: `${instructions}\n\n`, cache_control: promptCacheControl },
    { type: 'text', text: `${context}\n\n${label}\n${text}` },
  ];
}

export function buildApiMessages(
  conversation: readonly ChatMessage[],
  context: string,
  { assistantMode, continuationUserText }: ApiMessageOptions = {},
): ApiMessage[] {
  const instructions = modeInstructions(assistantMode);
  const continuation =
    typeof continuationUserText === 'string' && continuationUserText.trim() !== '' ? continuationUserText.trim() : '';
  const window = (Array.isArray(conversation) ? conversation : []).slice(-apiMessageWindow);
  let messages = toApiMessages(window);

  const closing = messages[messages.length - 1];
  if (continuation !== '' && closing?.role === 'assistant') {
    markCacheBreakpoint(closing);
    messages.push({ role: 'user', content: closingBlocks(instructions, context, '**Continue:**', continuation) });
    return messages;
  }

  if (messages[messages.length - 1]?.role !== 'user') {
    let lastUser = -1;
    for (let i = window.length - 1; i >= 0 && lastUser === -1; i -= 1) if (window[i]?.role === 'user') lastUser = i;
    if (lastUser !== -1) messages = toApiMessages(window.slice(0, lastUser + 1));
  }
  const last = messages[messages.length - 1];
  if (!last || last.role !== 'user') throw new Error(noUserMessageText);
  const beforeLast = messages[messages.length - 2];
  if (beforeLast) markCacheBreakpoint(beforeLast);
  last.content = closingBlocks(instructions, context, '**User request:**', last.content as string);
  return messages;
}
