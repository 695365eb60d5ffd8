// The FAQ as the support page shows and searches it: each answer parsed into blocks of runs, the text a
// search reads from an answer, and the list shown for a category or a search text.

import { faqSources, type FaqCategoryName } from './faqContent';

export type FaqRun = string | { bold: string } | { code: string } | { em: string };
export type FaqBlock = { kind: 'p'; runs: FaqRun[] } | { kind: 'ul' | 'ol'; items: FaqRun[][] };
/** An answer: plain text, or blocks of rich content. */
export type FaqAnswer = string | FaqBlock[];

export interface FaqEntry {
  question: string;
  answer: FaqAnswer;
  /** Only on the entries of a search result: the category the entry belongs to. */
  topic?: FaqCategoryName;
}

export interface FaqCategory {
  name: FaqCategoryName;
  entries: FaqEntry[];
}

const runPattern = /\*\*(.+?)\*\*|`(.+?)`|_(\w+)_/g;

export function parseRuns(line: string): FaqRun[] {
  const runs: FaqRun[] = [];
  let last = 0;
  for (const match of line.matchAll(runPattern)) {
    if (match.index > last) runs.push(line.slice(last, match.index));
    if (match[1] !== undefined) runs.push({ bold: match[1] });
    else if (match[2] !== undefined) runs.push({ code: match[2] });
    else runs.push({ em: match[3] ?? '' });
    last = match.index + match[0].length;
  }
  if (last < line.length) runs.push(line.slice(last));
  return runs;
}

/** An answer of one paragraph without marks stays plain text. */
export function parseAnswer(markup: string): FaqAnswer {
  const blocks: FaqBlock[] = markup.split(/\n\s*\n/).map((block): FaqBlock => {
    const lines = block.split('\n').map((line) => line.trim());
    if (lines.every((line) => line.startsWith('- '))) {
      return { kind: 'ul', items: lines.map((line) => parseRuns(line.slice(2))) };
    }
    if (lines.every((line) => /^\d+\. /.test(line))) {
      return { kind: 'ol', items: lines.map((line) => parseRuns(line.replace(/^\d+\. /, ''))) };
    }
    return { kind: 'p', runs: parseRuns(lines.join(' ')) };
  });
  const only = blocks[0];
  if (blocks.length === 1 && only?.kind === 'p' && only.runs.length === 1 && typeof only.runs[0] === 'string') {
    return only.runs[0];
  }
  return blocks;
}

export const faqCategories: readonly FaqCategory[] = faqSources.map(([name, entries]) => ({
  name,
  entries: entries.map(({ question, answer }) => ({ question, answer: parseAnswer(answer) })),
}));

export const defaultFaqCategory: FaqCategoryName = 'Getting Started';

/** The parts of an element's content join with one blank: each seam of rich content adds a blank. */
const joined = (parts: string[]) => parts.join(' ');

function runText(run: FaqRun): string {
  if (typeof run === 'string') return run;
  return 'bold' in run ? run.bold : 'code' in run ? run.code : run.em;
}

/** A list of runs is one part when it is a single run, else an element of several parts. */
function runsText(runs: FaqRun[]): string {
  return runs.length === 1 ? runText(runs[0]!) : joined(runs.map(runText));
}

function blockText(block: FaqBlock): string {
  if (block.kind === 'p') return runsText(block.runs);
  const items = block.items.map(runsText);
  return items.length === 1 ? items[0]! : joined(items);
}

/** The text a search reads from an answer, gathered as the rendered content's parts. */
export function answerText(answer: FaqAnswer): string {
  if (typeof answer === 'string') return answer;
  const blocks = answer.map(blockText);
  return blocks.length === 1 ? blocks[0]! : joined(blocks);
}

/** The entries shown: the category's own while no search is active, else every match in category order. */
export function faqEntriesShown(
  search: string,
  category: FaqCategoryName,
  categories: readonly FaqCategory[] = faqCategories,
): FaqEntry[] {
  if (search.trim() === '') return categories.find((item) => item.name === category)?.entries ?? [];
  const query = search.toLowerCase();
  return categories.flatMap(({ name, entries }) =>
    entries
      .filter(
        (entry) => entry.question.toLowerCase().includes(query) || answerText(entry.answer).toLowerCase().includes(query),
      )
      .map((entry) => ({ ...entry, topic: name })),
  );
}

export function toggledEntry(open: number, position: number): number {
  return open === position ? -1 : position;
}

export function resultCountLine(count: number, search: string): string {
  return `Found ${count} result${count === 1 ? '' : 's'} for "${search}"`;
}
