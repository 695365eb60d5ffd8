// The whole text of a document for the workspace, after every edit. A large file would otherwise cost a copy
// of all its text per keystroke (or one string per line for the collector): the text of each part of the
// document's tree is kept, and an edit builds new text only along the path to the lines it changed.

import type { Text } from '@codemirror/state';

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
