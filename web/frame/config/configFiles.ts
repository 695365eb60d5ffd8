// Files in the application configuration folder, as the configuration store and the chart-tab file
// reach them. Names are relative to that folder. Inside the desktop shell they go through its file
// service; tests and the plain browser use the in-memory double.

export interface ConfigFileService {
  /** Creates the configuration folder itself, with its parents. */
  ensureDir(): Promise<void>;
  exists(name: string): Promise<boolean>;
  readText(name: string): Promise<string>;
  writeText(name: string, text: string): Promise<void>;
  /** Moves a file, replacing the target when it exists. */
  rename(from: string, to: string): Promise<void>;
  remove(name: string): Promise<void>;
}

/**
 * Writes a whole file so that a reader sees either the old or the new text, never a part:
 * the text goes to a temporary file beside it, which then replaces the target.
 */
export async function writeTextAtomic(files: ConfigFileService, name: string, text: string): Promise<void> {
  const temp = `${name}.${Date.now().toString(36)}${Math.random().toString(36).slice(2, 8)}.tmp`;
  try {
    await files.writeText(temp, text);
    await files.rename(temp, name);
  } catch (err) {
    await files.remove(temp).catch(() => undefined);
    throw err;
  }
}

/** A file service held in memory. `files` is the folder's content, open for tests to inspect. */
export interface MemoryFileService extends ConfigFileService {
  readonly files: Map<string, string>;
}

export function createMemoryFileService(initial: Record<string, string> = {}): MemoryFileService {
  const files = new Map(Object.entries(initial));
  const missing = (name: string) => new Error(`No such file: ${name}`);
  return {
    files,
    async ensureDir() {},
    async exists(name) {
      return files.has(name);
    },
    async readText(name) {
      const text = files.get(name);
      if (text === undefined) throw missing(name);
      return text;
    },
    async writeText(name, text) {
      files.set(name, text);
    },
    async rename(from, to) {
      const text = files.get(from);
      if (text === undefined) throw missing(from);
      files.delete(from);
      files.set(to, text);
    },
    async remove(name) {
      files.delete(name);
    },
  };
}

let defaultService: ConfigFileService | null = null;

/** The file service the shared instances use. */
export function configFiles(): ConfigFileService {
  defaultService ??= createMemoryFileService();
  return defaultService;
}
