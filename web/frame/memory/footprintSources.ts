// Caches whose size the memory view shows. Features register a measure of their caches here, so the frame
// needs to know none of them.

export interface CacheFootprintEntry {
  key: string;
  barCount: number;
  bytes: number;
}

export interface CacheFootprint {
  totalBytes: number;
  totalBars: number;
  keyCount: number;
  entries: CacheFootprintEntry[];
}

/** Measures one cache now. */
export type FootprintSource = () => CacheFootprint;

const sources = new Set<FootprintSource>();

/** Adds a cache to the memory view; the returned function takes it out again. */
export function registerFootprintSource(source: FootprintSource): () => void {
  sources.add(source);
  return () => {
    sources.delete(source);
  };
}

/** Every registered cache measured now, as one footprint: the sums, and all entries largest first. */
export function measureCacheFootprint(from: Iterable<FootprintSource> = sources): CacheFootprint {
  const result: CacheFootprint = { totalBytes: 0, totalBars: 0, keyCount: 0, entries: [] };
  for (const source of from) {
    const footprint = source();
    result.totalBytes += footprint.totalBytes;
    result.totalBars += footprint.totalBars;
    result.keyCount += footprint.keyCount;
    result.entries.push(...footprint.entries);
  }
  // Array.prototype.sort is stable, so equal sizes keep each source's order.
  result.entries.sort((a, b) => b.bytes - a.bytes);
  return result;
}
