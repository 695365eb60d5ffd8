// The application configuration: one JSON object in app_config.json with a backup copy beside it,
// loaded once, kept in memory, written through one queue (backup first).

import { configFiles, removeLeftoverTemporaries, writeTextAtomic, type ConfigFileService } from './configFiles';
import { isObject } from '../jsonShape';

export const CONFIG_FILE = 'app_config.json';
export const BACKUP_FILE = 'app_config.bak.json';

/** The configuration's top-level keys and their values; the store never looks inside them. */
export type AppConfigData = Record<string, unknown>;

export const NOT_LOADED_WARNING = 'Config not loaded yet. Call init() first.';
export const WRITE_REFUSED_MESSAGE =
  'The settings file could not be read, so changes are not saved. Restart the app to try again.';
export const INVALID_FORMAT_MESSAGE = 'Invalid config file format';

export interface LenientParse {
  parsed: unknown;
  /** The leading JSON text that was used when stray text followed it; undefined when the whole text parsed. */
  normalized?: string;
}

function tryParse(text: string): { ok: true; value: unknown } | { ok: false } {
  try {
    return { ok: true, value: JSON.parse(text) as unknown };
  } catch {
    return { ok: false };
  }
}

/**
 * Parses JSON text; when stray text follows a complete object or list, the leading value is used.
 * A value cut short is not repaired.
 */
export function parseJsonLenient(text: unknown): LenientParse | undefined {
  if (typeof text !== 'string') return undefined;
  const trimmed = text.trim();
  if (trimmed === '') return undefined;
  const whole = tryParse(trimmed);
  if (whole.ok) return { parsed: whole.value };
  const first = trimmed[0];
  if (first !== '{' && first !== '[') return undefined;

  let depth = 0;
  let inString = false;
  let escaped = false;
  for (let i = 0; i < trimmed.length; i++) {
    const ch = trimmed[i];
    if (inString) {
      if (escaped) escaped = false;
      else if (ch === '\\') escaped = true;
      else if (ch === '"') inString = false;
      continue;
    }
    if (ch === '"') inString = true;
    else if (ch === '{' || ch === '[') depth++;
    else if (ch === '}' || ch === ']') {
      depth--;
      if (depth < 0) return undefined;
      if (depth === 0) {
        const prefix = trimmed.slice(0, i + 1);
        const result = tryParse(prefix);
        return result.ok ? { parsed: result.value, normalized: prefix } : undefined;
      }
    }
  }
  return undefined;
}

function serialize(config: AppConfigData): string {
  return JSON.stringify(config, null, 2);
}

function corruptFileName(stem: string, now: Date): string {
  // 2025-01-31T12-30-05-123Z: UTC, and no characters that some file systems refuse.
  return `${stem}.corrupt-${now.toISOString().replace(/[:.]/g, '-')}.json`;
}

/** A backup file that is there, read, and not a configuration: damage, unlike a backup that cannot be read. */
type BackupState = { usable: AppConfigData } | { damaged: true } | { unusable: true };

interface PersistOptions {
  skipBackup?: boolean;
}

export interface AppConfigStoreOptions {
  now?: () => Date;
}

export class AppConfigStore {
  config: AppConfigData = {};
  loaded = false;
  dirEnsured = false;
  writeQueue: Promise<void> = Promise.resolve();
  _initializing: Promise<AppConfigData> | null = null;
  /** The last load failed on the file service: writes are refused until a load succeeds. */
  loadFailed = false;

  private readonly files: ConfigFileService;
  private readonly now: () => Date;

  constructor(files: ConfigFileService, options: AppConfigStoreOptions = {}) {
    this.files = files;
    this.now = options.now ?? (() => new Date());
  }

  private dirCreation: Promise<void> | null = null;

  /** Creates the folder once per instance; callers that come while it runs wait for it. */
  private ensureDir(): Promise<void> {
    if (!this.dirCreation) {
      this.dirEnsured = true;
      this.dirCreation = this.files.ensureDir().catch(() => {
        // Not fatal and not tried again: the file operations that follow report their own failures.
      });
    }
    return this.dirCreation;
  }

  async init(): Promise<AppConfigData> {
    try {
      await this.ensureDir();
      // A load that failed is tried again, so that one failed read does not leave the page with an
      // empty configuration for good.
      if (this.loaded && !this.loadFailed) return this.config;
      if (this._initializing) {
        await this._initializing;
        return this.config;
      }
      this._initializing = this.load();
      await this._initializing;
      this._initializing = null;
      return this.config;
    } catch (err) {
      this._initializing = null;
      console.error('Failed to initialize config:', err);
      throw err;
    }
  }

  /** A load that is running; queued writes wait for it so that they apply on top of what it read. */
  private loadInFlight: Promise<AppConfigData> | null = null;

  async load(): Promise<AppConfigData> {
    const run = this.readConfig();
    this.loadInFlight = run;
    try {
      return await run;
    } finally {
      if (this.loadInFlight === run) this.loadInFlight = null;
    }
  }

  private leftoversRemoved = false;

  private async readConfig(): Promise<AppConfigData> {
    try {
      await this.ensureDir();
      if (!this.leftoversRemoved) {
        // This store is the one writer of its files, and nothing of it is written before the first load.
        this.leftoversRemoved = true;
        const removed = await removeLeftoverTemporaries(this.files, [CONFIG_FILE, BACKUP_FILE]);
        if (removed.length > 0) console.warn(`Removed temporary files of interrupted writes: ${removed.join(', ')}`);
      }
      if (await this.files.exists(CONFIG_FILE)) {
        const text = await this.files.readText(CONFIG_FILE);
        const result = parseJsonLenient(text);
        if (result && isObject(result.parsed)) {
          this.config = result.parsed;
          if (result.normalized !== undefined) {
            await this.persistConfig(this.config, { skipBackup: true });
            console.warn('Recovered malformed config JSON and rewrote clean file.');
          }
        } else {
          // Damaged: not JSON, cut short, or not an object.
          const state = await this.readBackup();
          const backup = 'usable' in state ? state.usable : undefined;
          if (backup === undefined) {
            const now = this.now();
            if ('damaged' in state) {
              // The next write replaces the backup: keep the damaged one first. Should that fail, the load
              // fails and writes are refused, so nothing overwrites it.
              const backupAside = corruptFileName('app_config.bak', now);
              await this.files.rename(BACKUP_FILE, backupAside);
              console.warn(`Config backup was damaged too; moved it to ${backupAside}.`);
            }
            // Nothing usable to restore from: keep the damaged file aside rather than overwrite it.
            const aside = corruptFileName('app_config', now);
            await this.files.rename(CONFIG_FILE, aside);
            console.warn(`Config file was damaged and no backup was usable; moved it to ${aside}.`);
          }
          this.config = backup ?? {};
          await this.persistConfig(this.config, { skipBackup: true });
          console.warn('Loaded config from backup after parse failure.');
        }
        this.markLoaded();
        console.log('Config loaded:', Object.keys(this.config));
      } else {
        this.config = {};
        await this.persistConfig(this.config, { skipBackup: true });
        this.markLoaded();
        console.log('Config file created with empty config');
      }
    } catch (err) {
      console.error('Failed to load config:', err);
      this.config = {};
      this.loaded = true;
      this.loadFailed = true;
    }
    return this.config;
  }

  private markLoaded(): void {
    this.loaded = true;
    this.loadFailed = false;
  }

  /** The backup's content, or why there is none to restore from. */
  private async readBackup(): Promise<BackupState> {
    let text: string;
    try {
      if (!(await this.files.exists(BACKUP_FILE))) return { unusable: true };
      text = await this.files.readText(BACKUP_FILE);
    } catch (err) {
      console.error('Failed to load backup config:', err);
      return { unusable: true };
    }
    const result = parseJsonLenient(text);
    return result && isObject(result.parsed) ? { usable: result.parsed } : { damaged: true };
  }

  async persistConfig(config: AppConfigData, options: PersistOptions = {}): Promise<void> {
    await this.ensureDir();
    const text = serialize(config);
    if (!options.skipBackup) {
      try {
        await writeTextAtomic(this.files, BACKUP_FILE, text);
      } catch (err) {
        console.error('Failed to write config backup:', err);
      }
    }
    await writeTextAtomic(this.files, CONFIG_FILE, text);
  }

  private queueWrite(change: (config: AppConfigData) => void): Promise<void> {
    const step = async () => {
      while (this.loadInFlight) await this.loadInFlight;
      if (!this.loaded || this.loadFailed) await this.load();
      if (this.loadFailed) throw new Error(WRITE_REFUSED_MESSAGE);
      const next = { ...this.config };
      change(next);
      await this.persistConfig(next);
      this.config = next;
      this.loaded = true;
      console.log('Config saved:', Object.keys(next));
    };
    const result = this.writeQueue.then(step).catch((err: unknown) => {
      console.error('Failed queued config write:', err);
      throw err;
    });
    this.writeQueue = result.catch(() => undefined);
    return result;
  }

  private warnIfNotLoaded(): void {
    if (!this.loaded) console.warn(NOT_LOADED_WARNING);
  }

  get<T = unknown>(key: string, defaultValue?: T): T | undefined {
    this.warnIfNotLoaded();
    const value = this.config[key];
    return value === undefined ? defaultValue : (value as T);
  }

  getAll(): AppConfigData {
    this.warnIfNotLoaded();
    return { ...this.config };
  }

  has(key: string): boolean {
    return this.config[key] !== undefined;
  }

  set(key: string, value: unknown): Promise<void>;
  set(values: AppConfigData): Promise<void>;
  set(keyOrValues: string | AppConfigData, value?: unknown): Promise<void> {
    if (typeof keyOrValues === 'string') {
      return this.queueWrite((config) => {
        config[keyOrValues] = value;
      });
    }
    if (!isObject(keyOrValues)) return Promise.reject(new Error(INVALID_FORMAT_MESSAGE));
    const values = keyOrValues;
    return this.queueWrite((config) => {
      Object.assign(config, values);
    });
  }

  /**
   * A read-modify-write of one key: sets the value only while the key still holds `expected` (the very
   * value the caller read, or undefined for none) in a configuration that loaded. A value computed from
   * an empty configuration left by a failed load, or from one that a reload has replaced since, is
   * refused with the store's refusal text and nothing is written.
   */
  setIfUnchanged(key: string, expected: unknown, value: unknown): Promise<void> {
    const basedOnFailedLoad = this.loadFailed;
    return this.queueWrite((config) => {
      if (basedOnFailedLoad || config[key] !== expected) throw new Error(WRITE_REFUSED_MESSAGE);
      config[key] = value;
    });
  }

  update(values: AppConfigData): Promise<void> {
    return this.set(values);
  }

  remove(key: string): Promise<void> {
    return this.queueWrite((config) => {
      delete config[key];
    });
  }

  removeMultiple(keys: readonly string[]): Promise<void> {
    return this.queueWrite((config) => {
      for (const key of keys) delete config[key];
    });
  }

  clear(): Promise<void> {
    return this.queueWrite((config) => {
      for (const key of Object.keys(config)) delete config[key];
    });
  }

  reset(values: AppConfigData = {}): Promise<void> {
    if (!isObject(values)) return Promise.reject(new Error(INVALID_FORMAT_MESSAGE));
    return this.queueWrite((config) => {
      for (const key of Object.keys(config)) delete config[key];
      Object.assign(config, values);
    });
  }

  save(): Promise<void> {
    return this.queueWrite(() => undefined);
  }
}

/** The one configuration store of the interface. */
export const appConfig = new AppConfigStore(configFiles());
