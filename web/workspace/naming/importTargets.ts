// Import lines as the editor reads them: the dotted word under the cursor, the names of an import list and the
// workspace module that a Ctrl-click on an import leads to.

import {
  findWorkspaceModule,
  modulePathOf,
  resolveRelativeModule,
  workspaceModuleIndex,
  type WorkspaceModuleIndex,
} from './modulePaths';
import type { IdeFolder, IdeTab } from './types';

export interface TextSpan {
  start: number;
  end: number;
}

export interface ImportNameSpan extends TextSpan {
  name: string;
}

/** Where a Ctrl-click leads: the module's tab and the document offsets to mark as the link. */
export interface ImportTarget {
  tabId: string;
  from: number;
  to: number;
}

/** The line of a document offset, as the editor's document gives it. */
export interface ImportLine {
  from: number;
  text: string;
}

export interface ImportDocument {
  lineAt(position: number): ImportLine;
}

const isDottedChar = (ch: string | undefined) => ch !== undefined && /[A-Za-z0-9_.]/.test(ch);
const isSpace = (ch: string | undefined) => ch !== undefined && /\s/.test(ch);

/** The dotted word (signals.compute) touching the column, or null. */
export function dottedWordAt(lineText: string, column: number): TextSpan | null {
  if (column < 0 || column > lineText.length) return null;
  let start = column;
  while (start > 0 && isDottedChar(lineText[start - 1])) start--;
  let end = column;
  while (end < lineText.length && isDottedChar(lineText[end])) end++;
  const word = lineText.slice(start, end);
  if (word === '' || !/^[A-Za-z_]/.test(word) || word.includes('..')) return null;
  return { start, end };
}

/** The span without its leading and trailing white space. */
export function trimSpan(lineText: string, from: number, to: number): TextSpan {
  let start = from;
  let end = to;
  while (start < end && isSpace(lineText[start])) start++;
  while (end > start && isSpace(lineText[end - 1])) end--;
  return { start, end };
}

/** The names of an import list with their spans (a name's span takes in its alias). */
export function importNameSpans(listText: string): ImportNameSpan[] {
  const hash = listText.indexOf('#');
  const text = hash < 0 ? listText : listText.slice(0, hash);
  const spans: ImportNameSpan[] = [];
  let at = 0;
  const skipSpace = () => {
    while (at < text.length && isSpace(text[at])) at++;
  };
  const readWhile = (test: (ch: string | undefined) => boolean) => {
    while (at < text.length && test(text[at])) at++;
  };
  while (at < text.length) {
    skipSpace();
    const start = at;
    readWhile(isDottedChar);
    const name = text.slice(start, at);
    skipSpace();
    if (text.slice(at, at + 2).toLowerCase() === 'as') {
      at += 2;
      skipSpace();
      readWhile((ch) => ch !== undefined && /[A-Za-z0-9_]/.test(ch));
    }
    if (name !== '') spans.push({ name, start, end: at });
    skipSpace();
    if (at < text.length) at++;
  }
  return spans;
}

export function importNames(listText: string): string[] {
  return importNameSpans(listText).map((span) => span.name);
}

/** The list name whose span holds the column of the line; the list starts at `listOffset`. */
function listSpanAt(listText: string, column: number, listOffset: number): ImportNameSpan | null {
  const inList = column - listOffset;
  return importNameSpans(listText).find((span) => span.start <= inList && inList <= span.end) ?? null;
}

function marked(tabId: string | null, line: ImportLine, span: TextSpan, offset = 0): ImportTarget | null {
  if (tabId === null) return null;
  const trimmed = trimSpan(line.text, span.start + offset, span.end + offset);
  return { tabId, from: line.from + trimmed.start, to: line.from + trimmed.end };
}

/** The module named by the import-list name at the column, marked over its span (alias included). */
export function importListTargetAt(
  index: WorkspaceModuleIndex,
  listText: string,
  column: number,
  listOffset: number,
  line: ImportLine,
): ImportTarget | null {
  const span = listSpanAt(listText, column, listOffset);
  return span === null ? null : marked(findWorkspaceModule(index, span.name), line, span, listOffset);
}

function wordTarget(index: WorkspaceModuleIndex, line: ImportLine, column: number): ImportTarget | null {
  const word = dottedWordAt(line.text, column);
  return word === null ? null : marked(findWorkspaceModule(index, line.text.slice(word.start, word.end)), line, word);
}

function fromLineTarget(
  index: WorkspaceModuleIndex,
  line: ImportLine,
  column: number,
  fromEnd: number,
  currentModule: string | null,
): ImportTarget | null {
  const importWord = /\bimport\b/.exec(line.text.slice(fromEnd));
  if (importWord === null) return null;
  const importAt = fromEnd + importWord.index;
  let listOffset = importAt + 'import'.length;
  while (listOffset < line.text.length && isSpace(line.text[listOffset])) listOffset++;
  const hash = line.text.indexOf('#', listOffset);
  const listText = line.text.slice(listOffset, hash < 0 ? undefined : hash);
  const moduleSpan = trimSpan(line.text, fromEnd, importAt);
  const resolved = resolveRelativeModule(line.text.slice(moduleSpan.start, moduleSpan.end), currentModule);

  if (column < listOffset) {
    const found = resolved === null ? null : findWorkspaceModule(index, resolved);
    if (found !== null) return marked(found, line, moduleSpan);
    if (column < moduleSpan.start || column > moduleSpan.end) return null;
    return wordTarget(index, line, column);
  }
  const span = listSpanAt(listText, column, listOffset);
  if (span !== null) {
    const found =
      (resolved === null ? null : findWorkspaceModule(index, `${resolved}.${span.name}`)) ??
      findWorkspaceModule(index, span.name);
    return marked(found, line, span, listOffset);
  }
  return wordTarget(index, line, column);
}

/** Where a Ctrl-click at the document position leads among the workspace's modules; null for nowhere. */
export function importTargetAt(
  document: ImportDocument,
  position: number,
  activeTab: IdeTab | null | undefined,
  tabs: readonly IdeTab[] | null | undefined,
  folders: readonly IdeFolder[] | null | undefined,
): ImportTarget | null {
  if (!activeTab || !tabs) return null;
  const folderList = folders ?? [];
  const index = workspaceModuleIndex(tabs, folderList);
  if (index.size === 0) return null;
  const currentModule = modulePathOf(activeTab, folderList);
  const line = document.lineAt(position);
  const column = position - line.from;

  const fromLine = /^\s*from\s+/.exec(line.text);
  if (fromLine !== null) return fromLineTarget(index, line, column, fromLine[0].length, currentModule);
  const importLine = /^\s*import\s+/.exec(line.text);
  if (importLine !== null) {
    const listOffset = importLine[0].length;
    const hit = importListTargetAt(index, line.text.slice(listOffset), column, listOffset, line);
    if (hit !== null) return hit;
  }
  return wordTarget(index, line, column);
}
