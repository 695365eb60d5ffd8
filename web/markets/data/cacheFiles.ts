// The disk caches of the symbol lists and quotes, single compact JSON objects in the configuration folder,
// each written whole and atomically. A file that cannot be read counts as missing; the next good answer
// replaces it.

import { isObject, writeTextAtomic, type ConfigFileService } from '../../frame';
import { configFolderAccess, type ConfigFolderAccess } from './configFolder';
import { isCacheStale, isWithinMaxAge } from './freshness';
import type { SymbolEntry } from './marketStores';

export const SYMBOL_CACHE_MAX_AGE_MS = 86_400_000;
export const QUOTE_MAX_AGE_MS = 300_000;
export const QUOTES_RESULT_MAX_AGE_MS = 600_000;

export const EQUITY_SYMBOLS_FILE = 'assets_equity.json';
export const CRYPTO_SYMBOLS_FILE = 'assets_crypto.json';
/** The older single file, read for the equity list only and never written. */
export const LEGACY_SYMBOLS_FILE = 'assets.json';
export const QUOTES_FILE = 'quotes.json';

/** The engine's whole successful symbol answer and when it was saved. */
export interface SymbolRecord {
  success?: boolean;
  symbols?: SymbolEntry[];
  fetched_at: string;
  [field: string]: unknown;
}

export interface QuoteFileEntry {
  price: number | null;
  change: number | null;
  change_percent: number | null;
  fetched_at: string;
}

export type QuoteFileMap = Record<string, QuoteFileEntry>;

export interface QuotesResult {
  quotes: Record<string, unknown>;
  fetched_at: string;
}

const symbolsFileOf = (type: unknown) => (type === 'crypto' ? CRYPTO_SYMBOLS_FILE : EQUITY_SYMBOLS_FILE);

/** The parsed JSON object of a file, or null when the file is missing or is not a JSON object. */
async function readObject(folder: ConfigFolderAccess, name: string): Promise<Record<string, unknown> | null> {
  if (!(await folder.files.exists(name))) return null;
  const text = await folder.files.readText(name);
  try {
    const parsed: unknown = JSON.parse(text);
    return isObject(parsed) ? parsed : null;
  } catch {
    return null;
  }
}

export class SymbolCatalogFile {
  private readonly folder: ConfigFolderAccess;

  constructor(files?: ConfigFileService) {
    this.folder = configFolderAccess([EQUITY_SYMBOLS_FILE, CRYPTO_SYMBOLS_FILE], files);
  }

  async get(type: string = 'equity'): Promise<SymbolRecord | null> {
    await this.folder.prepare();
    const record = await readObject(this.folder, symbolsFileOf(type));
    if (record !== null) return record as SymbolRecord;
    if (type !== 'equity' || (await this.folder.files.exists(symbolsFileOf(type)))) return null;
    return (await readObject(this.folder, LEGACY_SYMBOLS_FILE)) as SymbolRecord | null;
  }

  async save(answer: Record<string, unknown>, type: string = 'equity'): Promise<SymbolRecord> {
    await this.folder.prepare();
    const record = { ...answer, fetched_at: new Date().toISOString() } as SymbolRecord;
    await writeTextAtomic(this.folder.files, symbolsFileOf(type), JSON.stringify(record));
    return record;
  }

  isStale(record: unknown, maxAgeMs = SYMBOL_CACHE_MAX_AGE_MS): boolean {
    return isCacheStale(record, maxAgeMs);
  }

  canUseCache(record: unknown, maxAgeMs = SYMBOL_CACHE_MAX_AGE_MS): boolean {
    if (!isObject(record) || !Array.isArray(record.symbols) || record.symbols.length === 0) return false;
    return !isCacheStale(record, maxAgeMs);
  }

  async clear(type?: string): Promise<void> {
    await this.folder.prepare();
    const names = type === undefined ? [EQUITY_SYMBOLS_FILE, CRYPTO_SYMBOLS_FILE] : [symbolsFileOf(type)];
    for (const name of names) await writeTextAtomic(this.folder.files, name, '{}');
  }
}

const orNull = (value: unknown) => (value === undefined ? null : value) as number | null;

export class QuotesFile {
  private readonly folder: ConfigFolderAccess;
  private queue: Promise<unknown> = Promise.resolve();

  constructor(files?: ConfigFileService) {
    this.folder = configFolderAccess([QUOTES_FILE], files);
  }

  /** Merges and clears run one after another, each on what the previous one wrote. */
  private queued<T>(operation: () => Promise<T>): Promise<T> {
    const result = this.queue.then(operation);
    this.queue = result.catch(() => undefined);
    return result;
  }

  async get(): Promise<QuoteFileMap> {
    await this.folder.prepare();
    const stored = await readObject(this.folder, QUOTES_FILE).catch(() => null);
    if (stored === null) return {};
    const fetchedAt = stored.fetched_at;
    if (isObject(stored.quotes) && typeof fetchedAt === 'string' && fetchedAt !== '') {
      // The older whole-file form {quotes: {SYMBOL: price}, fetched_at}.
      const map: QuoteFileMap = {};
      for (const [symbol, price] of Object.entries(stored.quotes)) {
        map[symbol] = { price: orNull(price), change: null, change_percent: null, fetched_at: fetchedAt };
      }
      return map;
    }
    return stored as QuoteFileMap;
  }

  merge(map: Record<string, Partial<QuoteFileEntry> | undefined>): Promise<QuoteFileMap> {
    return this.queued(async () => {
      const current = await this.get();
      const now = new Date().toISOString();
      for (const [symbol, quote] of Object.entries(map)) {
        current[symbol] = {
          price: orNull(quote?.price),
          change: orNull(quote?.change),
          change_percent: orNull(quote?.change_percent),
          fetched_at: now,
        };
      }
      await writeTextAtomic(this.folder.files, QUOTES_FILE, JSON.stringify(current));
      return current;
    });
  }

  isTickerFresh(entry: unknown, maxAgeMs = QUOTE_MAX_AGE_MS): boolean {
    return isObject(entry) && isWithinMaxAge(entry.fetched_at, maxAgeMs);
  }

  async save(result: { quotes?: unknown }): Promise<QuotesResult> {
    const given = isObject(result.quotes) ? result.quotes : {};
    const merged = await this.merge(
      Object.fromEntries(Object.entries(given).map(([symbol, price]) => [symbol, { price: orNull(price) }])),
    );
    return {
      quotes: Object.fromEntries(Object.entries(merged).map(([symbol, entry]) => [symbol, entry.price])),
      fetched_at: new Date().toISOString(),
    };
  }

  canUseCache(result: unknown, maxAgeMs = QUOTES_RESULT_MAX_AGE_MS): boolean {
    if (!isObject(result) || !isObject(result.quotes) || Object.keys(result.quotes).length === 0) return false;
    return isWithinMaxAge(result.fetched_at, maxAgeMs);
  }

  clear(): Promise<void> {
    return this.queued(async () => {
      await this.folder.prepare();
      await writeTextAtomic(this.folder.files, QUOTES_FILE, '{}');
    });
  }
}

/** The one instance of each cache, over the configuration folder. */
export const symbolCatalogFile = new SymbolCatalogFile();
export const quotesFile = new QuotesFile();
