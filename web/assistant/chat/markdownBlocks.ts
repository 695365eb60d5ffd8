// Cutting markdown into top-level blocks, so that a growing reply renders its finished blocks once and only
// the last block again as text arrives.

const fenceOpen = /^ {0,3}(`{3,}|~{3,})/;

/**
 * The text cut before each line that starts a new top-level block after a blank line; a fenced block, and any
 * line indented under what precedes it (a list item's body, an indented code block), stays with its block.
 * Joining the blocks gives the text back.
 */
export function markdownBlocks(text: string): string[] {
  const blocks: string[] = [];
  let start = 0;
  let fence = '';
  let afterBlank = false;
  let position = 0;
  while (position < text.length) {
    const end = text.indexOf('\n', position);
    const lineEnd = end === -1 ? text.length : end;
    const line = text.slice(position, lineEnd);
    if (fence !== '') {
      const close = fenceOpen.exec(line);
      if (close && close[1]![0] === fence[0] && close[1]!.length >= fence.length && line.trim() === close[1]) fence = '';
    } else if (line.trim() === '') {
      afterBlank = true;
    } else {
      if (afterBlank && position > start && !/^[ \t]/.test(line)) {
        blocks.push(text.slice(start, position));
        start = position;
      }
      afterBlank = false;
      const open = fenceOpen.exec(line);
      if (open) fence = open[1]!;
    }
    position = lineEnd + 1;
  }
  if (start < text.length || blocks.length === 0) blocks.push(text.slice(start));
  return blocks;
}
