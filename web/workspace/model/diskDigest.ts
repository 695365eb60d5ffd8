// What the workspace folder held when the mirror last wrote or read a file, kept as a digest so the stored
// workspace can carry it across restarts: a file whose text still has that digest was not changed outside
// the IDE since.

import { sha256 } from '@noble/hashes/sha2.js';
import { bytesToHex, utf8ToBytes } from '@noble/hashes/utils.js';

/** Relative path in the workspace folder -> digest of the text last written to or read from it. */
export type DiskDigests = Readonly<Record<string, string>>;

/** The digest of a file's text (the first 128 bits of its SHA-256, in hex). */
export function textDigest(text: string): string {
  return bytesToHex(sha256(utf8ToBytes(text))).slice(0, 32);
}

/** The digests of a stored record: its entries whose key and value are texts; none for anything else. */
export function normalizeDiskDigests(value: unknown): DiskDigests {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return {};
  const digests: Record<string, string> = {};
  for (const [path, digest] of Object.entries(value)) {
    if (path !== '' && typeof digest === 'string' && /^[0-9a-f]{32}$/.test(digest)) digests[path] = digest;
  }
  return digests;
}

/**
 * What the mirror knows of each path: the text itself while this page wrote or read it, else only the digest
 * taken over from the stored workspace. `matches` answers undefined for a path it knows nothing of.
 */
export class KnownTexts {
  private readonly entries = new Map<string, { digest: string | null; text: string | null }>();
  private changed = false;

  /** Starts over from stored digests (the page has read and written nothing yet). */
  seed(digests: DiskDigests): void {
    this.entries.clear();
    for (const [path, digest] of Object.entries(digests)) this.entries.set(path, { digest, text: null });
    this.changed = false;
  }

  clear(): void {
    if (this.entries.size > 0) this.changed = true;
    this.entries.clear();
  }

  has(path: string): boolean {
    return this.entries.has(path);
  }

  /** Whether the text is the one last written or read at the path; undefined when the path is unknown. */
  matches(path: string, text: string): boolean | undefined {
    const entry = this.entries.get(path);
    if (entry === undefined) return undefined;
    if (entry.text !== null) return entry.text === text;
    const same = entry.digest === textDigest(text);
    // The text behind the digest is now known: later comparisons need no digest.
    if (same) entry.text = text;
    return same;
  }

  /** `digest`, when given, is the text's own (taken beforehand, so storing needs no hashing). */
  set(path: string, text: string, digest: string | null = null): void {
    const entry = this.entries.get(path);
    if (entry?.text === text) return;
    if (entry !== undefined && entry.text === null && digest !== null && entry.digest === digest) {
      entry.text = text;
      return;
    }
    this.entries.set(path, { digest, text });
    this.changed = true;
  }

  /** Forgets every path but those given. */
  keepOnly(paths: ReadonlySet<string>): void {
    for (const path of [...this.entries.keys()]) if (!paths.has(path)) this.delete(path);
  }

  delete(path: string): void {
    if (this.entries.delete(path)) this.changed = true;
  }

  move(from: string, to: string): void {
    const entry = this.entries.get(from);
    if (entry === undefined) return;
    this.entries.delete(from);
    this.entries.set(to, entry);
    this.changed = true;
  }

  /** The digests to store, when anything changed since the last call; null otherwise. */
  takeChangedDigests(): DiskDigests | null {
    if (!this.changed) return null;
    this.changed = false;
    const digests: Record<string, string> = {};
    for (const [path, entry] of this.entries) {
      entry.digest ??= textDigest(entry.text as string);
      digests[path] = entry.digest;
    }
    return digests;
  }
}
