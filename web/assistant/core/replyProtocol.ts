// The assistant's answer: markdown that ends with one JSON object {reply, action}, raw or in a json fence. Parsing
// never fails: an answer without a readable object is its own reply, and invalid actions are dropped one by one.

import { diffLines } from 'diff';
import { isObject } from '../../frame';

export type AssistantActionType = 'create' | 'edit_active' | 'edit_file';

export interface AssistantAction {
  type: AssistantActionType;
  /** Carried by create and edit_file only. */
  fileName?: string;
  content: string;
}

export interface ParsedAssistantReply {
  reply: string;
  actions: AssistantAction[];
  rawText: string;
  parsedFromJson: boolean;
}

export const historyCompactChars = 24000;
export const appliedEditsNote = '_(Applied file edits in the workspace.)_';
export const omittedPayloadsNote =
  '_(Prior turn’s JSON file payloads were omitted to save context; the workspace state below is current.)_';
export const truncatedHistoryNote = '…_(truncated for context)_';

const fence = '```';

function asText(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

/** The trimmed body of the last json fence, or undefined when there is none. */
export function lastJsonFence(text: string): string | undefined {
  let last: string | undefined;
  for (const match of text.matchAll(/```json\s*([\s\S]*?)```/gi)) last = match[1];
  return last?.trim();
}

/** The text from its first "{" through the brace that closes it, strings and escapes respected. */
export function firstBalancedObject(text: string): string | undefined {
  const start = text.indexOf('{');
  if (start === -1) return undefined;
  let depth = 0;
  let inString = false;
  for (let index = start; index < text.length; index += 1) {
    const char = text[index];
    if (inString) {
      if (char === '\\') index += 1;
      else if (char === '"') inString = false;
    } else if (char === '"') {
      inString = true;
    } else if (char === '{') {
      depth += 1;
    } else if (char === '}') {
      depth -= 1;
      if (depth === 0) return text.slice(start, index + 1);
    }
  }
  return undefined;
}

function readJson(text: string): { value: unknown } | undefined {
  try {
    return { value: JSON.parse(text) as unknown };
  } catch {
    return undefined;
  }
}

/** The candidate read as an object or list: whole when it is JSON, else its first balanced object. */
export function parseJsonObjectLoose(text: string): object | undefined {
  // Only a text that opens with a brace or a bracket can parse to an object; prose (most answers) skips the
  // parser's thrown error, which costs more than the scan below.
  const head = text.trimStart()[0];
  let read = head === '{' || head === '[' ? readJson(text) : undefined;
  if (read === undefined) {
    const balanced = firstBalancedObject(text);
    read = balanced === undefined ? undefined : readJson(balanced);
  }
  return typeof read?.value === 'object' && read.value !== null ? read.value : undefined;
}

export function normalizeAssistantAction(value: unknown): AssistantAction | undefined {
  if (!isObject(value) || !value.type) return undefined;
  const { type } = value;
  if (type !== 'create' && type !== 'edit_active' && type !== 'edit_file') return undefined;
  const content = value.content === undefined || value.content === null ? '' : value.content;
  if (typeof content !== 'string') return undefined;
  if (type === 'edit_active') return { type, content };
  const fileName = value.fileName;
  if (typeof fileName !== 'string' || fileName.trim() === '') return undefined;
  return { type, fileName: fileName.trim(), content };
}

/** The reply object of an answer (a list counts as an object without fields), or undefined. */
function replyObject(text: string): Record<string, unknown> | undefined {
  const fenced = lastJsonFence(text);
  let candidate: string;
  if (fenced !== undefined) {
    candidate = fenced;
  } else {
    const trimmed = text.trim();
    const brace = trimmed.indexOf('{');
    candidate = brace === -1 ? trimmed : trimmed.slice(brace);
  }
  const parsed = parseJsonObjectLoose(candidate);
  if (parsed === undefined) return undefined;
  return isObject(parsed) ? parsed : {};
}

export function parseAssistantReply(answer: unknown): ParsedAssistantReply {
  const text = asText(answer);
  const record = replyObject(text);
  if (record === undefined) return { reply: text, actions: [], rawText: text, parsedFromJson: false };
  const reply = typeof record.reply === 'string' ? record.reply : text;
  const action = record.action;
  const actions: AssistantAction[] = [];
  if (action !== undefined && action !== null) {
    for (const item of Array.isArray(action) ? action : [action]) {
      const normalized = normalizeAssistantAction(item);
      if (normalized) actions.push(normalized);
    }
  }
  return { reply, actions, rawText: text, parsedFromJson: true };
}

const unescapeRun = (text: string) => text.replaceAll('\\r\\n', '\n').replaceAll('\\n', '\n').replaceAll('\\t', '\t');

/** A line that opens or closes a fenced code block: up to three spaces, then three or more backticks or tildes. */
const fenceLine = /^ {0,3}(`{3,}|~{3,})/;

/**
 * Escape sequences written out as characters, outside fenced code only: code is shown as written, so that
 * `print("a\\nb")` stays what the model wrote. A text without any real line break is escaped throughout (a reply
 * that came with its line breaks escaped) and is unescaped whole.
 */
export function unescapeReplyText(text: string): string {
  if (typeof text !== 'string' || text === '') return text;
  if (!text.includes('\n')) return unescapeRun(text);
  let out = '';
  let prose = '';
  let fence: string | null = null;
  for (const line of text.split(/(?<=\n)/)) {
    const mark = fenceLine.exec(line)?.[1];
    if (fence === null) {
      if (mark === undefined) {
        prose += line;
        continue;
      }
      out += unescapeRun(prose) + line;
      prose = '';
      fence = mark;
    } else {
      out += line;
      if (mark !== undefined && mark[0] === fence[0] && mark.length >= fence.length && line.trim() === mark) fence = null;
    }
  }
  return out + unescapeRun(prose);
}

/** The answer without a json fence that ends it (from the first json fence on), trailing white space dropped. */
export function stripTrailingJsonFence(text: string): string {
  if (!/```\s*$/.test(text)) return text;
  const opening = text.search(/```json/i);
  if (opening === -1) return text;
  let cut = opening;
  if (text.slice(0, cut).endsWith('\r\n')) cut -= 2;
  else if (text.slice(0, cut).endsWith('\n')) cut -= 1;
  return text.slice(0, cut).replace(/\s+$/, '');
}

export function assistantDisplayText(answer: unknown): string {
  const text = asText(answer);
  if (text.trim() === '') return text;
  const reply = replyObject(text)?.reply;
  if (typeof reply === 'string' && reply.trim() !== '') return unescapeReplyText(reply);
  const stripped = stripTrailingJsonFence(text);
  return unescapeReplyText(stripped.trim() !== '' ? stripped : text);
}

/** The part of a reasoning text that renders as markdown: all of it, or what stands before an unclosed fence. */
export function splitReasoningAtOpenFence(reasoning: string): string {
  const text = unescapeReplyText(reasoning);
  if (typeof text !== 'string' || text === '') return text;
  let runs = 0;
  let lastRun = -1;
  for (let index = text.indexOf(fence); index !== -1; index = text.indexOf(fence, index + fence.length)) {
    runs += 1;
    lastRun = index;
  }
  return runs % 2 === 0 ? text : text.slice(0, lastRun);
}

/** How an earlier answer goes back to the model: without its file payloads, and bounded in length. */
export function compactAssistantHistoryText(answer: unknown): string {
  const text = asText(answer);
  const parsed = parseAssistantReply(text);
  if (parsed.actions.length > 0) {
    const reply = parsed.reply.trim();
    return `${reply === '' ? appliedEditsNote : reply}\n\n${omittedPayloadsNote}`;
  }
  return text.length <= historyCompactChars ? text : `${text.slice(0, historyCompactChars)}\n\n${truncatedHistoryNote}`;
}

/** How long one line diff may search before every line of the new text counts as added. */
export const addedLinesTimeoutMs = 200;

/** The number of lines of a text as the line diff cuts it: a final empty piece is not a line. */
function lineCount(text: string): number {
  if (text === '') return 0;
  const breaks = text.match(/\n/g)?.length ?? 0;
  return text.endsWith('\n') ? breaks : breaks + 1;
}

/**
 * The 1-based line numbers of `after` that a line diff from `before` marks as added, ascending. The diff is
 * bounded in time: a search that runs out (a large rewrite) counts every line of `after` as added rather than
 * block the page.
 */
export function addedLineNumbers(
  before: string,
  after: string,
  { timeoutMs = addedLinesTimeoutMs }: { timeoutMs?: number } = {},
): number[] {
  if (before === after) return [];
  const parts = diffLines(before, after, { timeout: timeoutMs });
  if (parts === undefined) return Array.from({ length: lineCount(after) }, (_, index) => index + 1);
  const numbers: number[] = [];
  let line = 1;
  for (const part of parts) {
    const lines = typeof part.count === 'number' && Number.isFinite(part.count) && part.count > 0 ? part.count : 0;
    if (part.added) {
      for (let offset = 0; offset < lines; offset += 1) numbers.push(line + offset);
      line += lines;
    } else if (!part.removed) {
      line += lines;
    }
  }
  return [...new Set(numbers)].sort((a, b) => a - b);
}
