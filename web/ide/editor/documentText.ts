// The whole text of a document for the workspace, after every edit. A large file would otherwise cost a copy
// of all its text per keystroke (or one string per line for the collector): the text of each part of the
// document's tree is kept, and an edit builds new text only along the path to the lines it changed.

import type { Text } from '@codemirror/state';
import { diffLines } from 'diff';

const partText = new WeakMap<Text, string>();

/** The document's text with "\n" between lines, as `doc.toString()` gives it. */
export function documentText(doc: Text): string {
  const known = partText.get(doc);
  if (known !== undefined) return known;
  let text: string;
  if (doc.children === null) {
    text = doc.toJSON().join('\n');
  } else {
    // The parts of a branch meet at line breaks.
    text = '';
    doc.children.forEach((child, i) => {
      text = i === 0 ? documentText(child) : text + '\n' + documentText(child);
    });
  }
  partText.set(doc, text);
  return text;
}

interface TextChange {
  from: number;
  to: number;
  insert: string;
}

/** The one change between the common start and the common end of the two texts. */
function spanChange(current: string, next: string): TextChange {
  const shorter = Math.min(current.length, next.length);
  let start = 0;
  while (start < shorter && current.charCodeAt(start) === next.charCodeAt(start)) start++;
  let end = 0;
  while (end < shorter - start && current.charCodeAt(current.length - 1 - end) === next.charCodeAt(next.length - 1 - end))
    end++;
  return { from: start, to: current.length - end, insert: next.slice(start, next.length - end) };
}

/** Beyond this many changed lines the lines are not matched one by one: the changed span is replaced whole. */
const MAX_LINE_EDITS = 1000;

/**
 * The changes, line by line, that turn `current` into `next`. Applied instead of replacing the whole
 * document, they leave the cursor, the selection and the scroll where they were on every line that did not
 * change, even between changes above and below it.
 */
export function lineChanges(current: string, next: string): TextChange[] {
  const span = spanChange(current, next);
  if (span.from === span.to && span.insert === '') return [];
  // Whole lines around the span: the same text starts and ends both, so they can be compared line by line.
  const from = current.lastIndexOf('\n', span.from - 1) + 1;
  const lineEnd = current.indexOf('\n', span.to);
  const to = lineEnd < 0 ? current.length : lineEnd + 1;
  const parts = diffLines(current.slice(from, to), next.slice(from, next.length - (current.length - to)), {
    maxEditLength: MAX_LINE_EDITS,
  });
  if (parts === undefined) return [span];
  const changes: TextChange[] = [];
  let at = from;
  let pending: TextChange | null = null;
  for (const part of parts) {
    if (!part.added && !part.removed) {
      if (pending !== null) changes.push(pending);
      pending = null;
      at += part.value.length;
      continue;
    }
    pending ??= { from: at, to: at, insert: '' };
    if (part.added) pending.insert += part.value;
    else {
      at += part.value.length;
      pending.to = at;
    }
  }
  if (pending !== null) changes.push(pending);
  return changes;
}
