// Where text of a CodeMirror editor stands on the screen, for pointer tests of the IDE's editor.

import type { Locator } from '@playwright/test';

/** The viewport point over the character `into` places into `text` on a line (1-based) of the editor. */
export async function pointOver(editor: Locator, line1: number, text: string, into = 1) {
  const point = await editor
    .locator('.cm-line')
    .nth(line1 - 1)
    .evaluate(
      (line, [needle, offset]) => {
        const walker = document.createTreeWalker(line, NodeFilter.SHOW_TEXT);
        let seen = '';
        for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
          const value = node.textContent ?? '';
          const at = (seen + value).indexOf(needle);
          if (at >= 0 && at + offset >= seen.length && at + offset < seen.length + value.length) {
            const range = document.createRange();
            range.setStart(node, at + offset - seen.length);
            range.setEnd(node, at + offset - seen.length + 1);
            const box = range.getBoundingClientRect();
            return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
          }
          seen += value;
        }
        return null;
      },
      [text, into] as const,
    );
  if (point === null) throw new Error(`${text} is not on line ${line1}`);
  return point;
}
