export type PageWindowEntry = number | 'ellipsis';

/**
 * The page buttons to show: every page up to 7 pages; beyond that the first and last page, the
 * pages beside the current one, and an ellipsis for each gap.
 */
export function pageWindow(page: number, totalPages: number): PageWindowEntry[] {
  if (totalPages <= 7) return Array.from({ length: Math.max(0, totalPages) }, (_, i) => i + 1);
  const entries: PageWindowEntry[] = [1];
  if (page > 3) entries.push('ellipsis');
  for (let p = Math.max(2, page - 1); p <= Math.min(totalPages - 1, page + 1); p += 1) entries.push(p);
  if (page < totalPages - 2) entries.push('ellipsis');
  entries.push(totalPages);
  return entries;
}
