// The find panel's statistics: how many matches the query has (counted up to a cap) and which one is selected.

import type { EditorState } from '@codemirror/state';
import type { SearchQuery } from '@codemirror/search';

/** Matches are counted up to this many; the walk stops there. */
export const SEARCH_STATISTICS_CAP = 1000;
/** How often the open panel recounts. */
export const SEARCH_STATISTICS_REFRESH_MS = 200;

export type SearchStatistics =
  | { kind: 'empty' }
  | { kind: 'invalid' }
  | { kind: 'ok'; total: number; current: number | null }
  | { kind: 'many'; total: number; current: number | null; capped: true };

/** Walks the query's matches from the start of the document, stopping at the cap. */
export function computeSearchStatistics(state: EditorState, query: SearchQuery): SearchStatistics {
  if (query.search.trim() === '') return { kind: 'empty' };
  if (!query.valid) return { kind: 'invalid' };
  const main = state.selection.main;
  const cursor = query.getCursor(state);
  let total = 0;
  let current: number | null = null;
  for (let step = cursor.next(); !step.done; step = cursor.next()) {
    if (step.value.from === main.from && step.value.to === main.to) current = total;
    total++;
    if (total >= SEARCH_STATISTICS_CAP) return { kind: 'many', total, current, capped: true };
  }
  return { kind: 'ok', total, current };
}

export function sameStatistics(a: SearchStatistics, b: SearchStatistics): boolean {
  if (a.kind !== b.kind) return false;
  if (a.kind === 'empty' || a.kind === 'invalid' || b.kind === 'empty' || b.kind === 'invalid') return true;
  return a.total === b.total && a.current === b.current;
}

/** The statistics row's text; null when there is no row. */
export function searchStatisticsText(
  statistics: SearchStatistics,
  phrase: (text: string) => string = (text) => text,
): string | null {
  switch (statistics.kind) {
    case 'empty':
      return null;
    case 'invalid':
      return phrase('Invalid pattern');
    case 'ok':
    case 'many': {
      if (statistics.total === 0) return phrase('No results');
      const position = statistics.current === null ? '—' : String(statistics.current + 1);
      return `${position} of ${statistics.total}${statistics.kind === 'many' ? '+' : ''}`;
    }
  }
}
