// Workspace files referenced with "@" in a chat message: the composer's query and insertion, the extraction of
// the mentioned paths at send time, their resolution to tabs (shared with the edit_file action) and the context
// that carries the files' texts to the model.

import { safeFileName, workspaceTabPath, type IdeFolder, type IdeTab } from '../../workspace';

export interface FileMentionOption {
  tabId: string;
  path: string;
  title: string;
  folderLabel?: string;
}

export interface MentionQuery {
  start: number;
  query: string;
}

export const mentionMaxChars = 12000;
export const mentionTruncatedNote = '/* …truncated for @ reference … */';
export const mentionNotFoundNote = '_(File not found in workspace.)_';
export const mentionContextHeading = 'Files referenced with @ in this message:';
const blockSeparator = '\n\n---\n\n';

const pathCollator = new Intl.Collator(undefined, { sensitivity: 'base' });

export function buildFileMentionOptions(tabs: readonly IdeTab[], folders: readonly IdeFolder[]): FileMentionOption[] {
  const options = tabs.map((tab): FileMentionOption => {
    const folder = tab.folderId ? folders.find((candidate) => candidate.id === tab.folderId) : undefined;
    const option: FileMentionOption = {
      tabId: tab.tabId,
      path: workspaceTabPath(tab, folders),
      title: typeof tab.title === 'string' ? tab.title : '',
    };
    if (folder) option.folderLabel = folder.name;
    return option;
  });
  // Array sort is stable: equal paths keep the workspace order.
  return options.sort((a, b) => pathCollator.compare(a.path, b.path));
}

export function filterMentionOptions(options: readonly FileMentionOption[], query: string): FileMentionOption[] {
  const wanted = (typeof query === 'string' ? query : '').trim().toLowerCase();
  if (wanted === '') return [...options];
  return options.filter((option) =>
    [option.path, option.title, option.folderLabel ?? ''].some((field) => field.toLowerCase().includes(wanted)),
  );
}

function clamp(value: number, low: number, high: number): number {
  const number = Number.isFinite(value) ? Math.trunc(value) : low;
  return Math.min(Math.max(number, low), high);
}

/** A character that makes an "@" part of a word (as in an address) rather than a mention. */
const wordBeforeAt = /[A-Za-z0-9_.]/;

export function findMentionQuery(text: unknown, cursor: number): MentionQuery | undefined {
  const value = typeof text === 'string' ? text : '';
  const before = value.slice(0, clamp(cursor, 0, value.length));
  const start = before.lastIndexOf('@');
  if (start === -1) return undefined;
  const query = before.slice(start + 1);
  if (/\s/.test(query)) return undefined;
  if (start > 0 && wordBeforeAt.test(before.charAt(start - 1))) return undefined;
  return { start, query };
}

export function insertMention(
  text: string,
  cursor: number,
  start: number,
  path: string,
): { nextText: string; nextCursor: number } {
  const end = clamp(cursor, 0, text.length);
  const from = clamp(start, 0, end);
  const inserted = `@${path.trim()} `;
  return { nextText: text.slice(0, from) + inserted + text.slice(end), nextCursor: from + inserted.length };
}

export function extractMentions(text: unknown): string[] {
  const value = typeof text === 'string' ? text : '';
  const found: string[] = [];
  const seen = new Set<string>();
  for (const match of value.matchAll(/@([^\s@]+)/g)) {
    const candidate = (match[1] ?? '').trim().replace(/\\/g, '/');
    const key = candidate.toLowerCase();
    if (candidate === '' || seen.has(key)) continue;
    seen.add(key);
    found.push(candidate);
  }
  return found;
}

/**
 * The tab a file name or workspace path names. A bare name matches the first tab of that title. A path matches
 * the tab at that path, folders compared without letter case; failing that, a tab of the same title only when
 * it is the one tab of that title, so an edit never lands on a namesake in another folder.
 */
export function resolveWorkspaceFile(
  fileName: unknown,
  tabs: readonly IdeTab[],
  folders: readonly IdeFolder[],
): IdeTab | undefined {
  const trimmed = typeof fileName === 'string' ? fileName.trim() : '';
  if (trimmed === '') return undefined;
  const segments = trimmed
    .replace(/\\/g, '/')
    .split('/')
    .filter((segment) => segment !== '');
  const name = segments.length > 0 ? (segments[segments.length - 1] ?? trimmed) : trimmed;
  const folderSegments = segments.slice(0, -1).map((segment) => segment.trim().toLowerCase());
  if (folderSegments.length === 0) return tabs.find((tab) => tab.title === name);
  const wanted = `${folderSegments.join('/')}/${safeFileName(name)}`.toLowerCase();
  const atPath = tabs.find((tab) => workspaceTabPath(tab, folders).toLowerCase() === wanted);
  if (atPath) return atPath;
  const namesakes = tabs.filter((tab) => tab.title === name);
  return namesakes.length === 1 ? namesakes[0] : undefined;
}

export function truncateForMention(text: unknown, limit: number): string {
  const value = typeof text === 'string' ? text : '';
  return value.length <= limit ? value : `${value.slice(0, limit)}\n\n${mentionTruncatedNote}`;
}

export function buildMentionContext(
  mentions: unknown,
  tabs: readonly IdeTab[],
  folders: readonly IdeFolder[],
  { maxPerFile }: { maxPerFile?: number } = {},
): string {
  if (!Array.isArray(mentions) || mentions.length === 0) return '';
  const limit = typeof maxPerFile === 'number' && maxPerFile > 0 ? maxPerFile : mentionMaxChars;
  return mentions
    .map((mention: unknown) => {
      const tab = resolveWorkspaceFile(mention, tabs, folders);
      const body = tab ? truncateForMention(tab.content, limit) : mentionNotFoundNote;
      return `## ${String(mention)}\n\n${body}`;
    })
    .join(blockSeparator);
}

export function joinMentionContext(context: string, mentionContext: string): string {
  const mentioned = mentionContext.trim();
  return mentioned === '' ? context : `${context}${blockSeparator}${mentionContextHeading}\n\n${mentioned}`;
}
