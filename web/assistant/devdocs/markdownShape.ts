// The structure of a developer document as its checks see it: headings, fences and GitHub tables, with fenced
// lines (Python comments start with "#" too) kept apart from the prose.

export interface Heading {
  readonly level: number;
  readonly text: string;
  /** Zero-based line number. */
  readonly line: number;
}

export interface Fence {
  /** The info string after the opening backticks; empty for an unlabelled fence. */
  readonly label: string;
  readonly body: readonly string[];
  readonly closed: boolean;
}

export interface DocShape {
  readonly lines: readonly string[];
  readonly headings: readonly Heading[];
  readonly fences: readonly Fence[];
  /** Every table outside fences, as rows of trimmed cells (the separator row included). */
  readonly tables: readonly Table[];
}

export interface Table extends ReadonlyArray<readonly string[]> {
  /** Zero-based line number of the header row. */
  readonly line: number;
}

const fenceLine = /^```(.*)$/;
const headingLine = /^(#{1,6}) (.*)$/;

/** The cells of one table row; pipes inside code spans do not split. */
export function tableCells(row: string): string[] {
  const cells: string[] = [];
  let current = '';
  let inCode = false;
  for (const ch of row.trim().replace(/^\|/, '').replace(/\|$/, '')) {
    if (ch === '`') inCode = !inCode;
    if (ch === '|' && !inCode) {
      cells.push(current.trim());
      current = '';
    } else current += ch;
  }
  cells.push(current.trim());
  return cells;
}

/** Splits a CR LF text into lines (a bare LF, if any, also ends a line so the shape stays readable). */
export function docLines(text: string): string[] {
  return text.split(/\r?\n/);
}

export function docShape(text: string): DocShape {
  const lines = docLines(text);
  const headings: Heading[] = [];
  const fences: { label: string; body: string[]; closed: boolean }[] = [];
  const tables: (string[][] & { line: number })[] = [];
  let fence: { label: string; body: string[]; closed: boolean } | null = null;
  let table: (string[][] & { line: number }) | null = null;
  lines.forEach((line, index) => {
    if (fence) {
      if (line === '```') {
        fence.closed = true;
        fence = null;
      } else fence.body.push(line);
      return;
    }
    const opening = fenceLine.exec(line);
    if (opening) {
      fence = { label: (opening[1] ?? '').trim(), body: [], closed: false };
      fences.push(fence);
      table = null;
      return;
    }
    if (line.trimStart().startsWith('|')) {
      if (!table) tables.push((table = Object.assign([], { line: index })));
      table.push(tableCells(line));
      return;
    }
    table = null;
    const heading = headingLine.exec(line);
    if (heading) headings.push({ level: (heading[1] ?? '').length, text: heading[2] ?? '', line: index });
  });
  return { lines, headings, fences, tables };
}

/** The first table of the section under the heading with exactly this text, as rows of cells without the separator row. */
export function tableUnder(text: string, headingText: string): string[][] {
  const shape = docShape(text);
  const at = shape.headings.findIndex((entry) => entry.text === headingText);
  const heading = shape.headings[at];
  if (!heading) throw new Error(`no heading "${headingText}"`);
  const end = shape.headings[at + 1]?.line ?? shape.lines.length;
  const table = shape.tables.find((entry) => entry.line > heading.line && entry.line < end);
  if (!table) throw new Error(`no table under "${headingText}"`);
  return table.filter((row) => !row.every((cell) => /^:?-{3,}:?$/.test(cell))).map((row) => [...row]);
}

/** The names in code spans of a text, without the backticks. */
export function codeNames(text: string): string[] {
  return [...text.matchAll(/`([^`]+)`/g)].map((match) => match[1] ?? '');
}
