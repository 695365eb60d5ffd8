// The engine's IDE package routes and its completion index: the package list, install and remove, and the
// index with its continuation pages.

import { engineClient, isObject, type EngineClient } from '../../frame';

export interface IdePackage {
  /** Trimmed, lower case, never empty. */
  name: string;
  /** Trimmed; empty when the engine gives none. */
  version: string;
}

export type IdePackageResult = { ok: true } | { ok: false; error: string };

export const FETCH_PACKAGES_OPERATION = 'py-core.ide.fetchPackages';
export const INSTALL_PACKAGE_OPERATION = 'py-core.ide.installPackage';
export const REMOVE_PACKAGE_OPERATION = 'py-core.ide.removePackage';
export const COMPLETION_INDEX_OPERATION = 'py-core.ide.completionIndex';
export const COMPLETION_INDEX_PART_OPERATION = 'py-core.ide.completionIndexPart';

export const PACKAGES_ROUTE = '/ide/packages';
export const INSTALL_ROUTE = '/ide/packages/install';
export const REMOVE_ROUTE = '/ide/packages/remove';
export const COMPLETION_INDEX_ROUTE = '/ide/completion-index';
export const COMPLETION_INDEX_PART_ROUTE = '/ide/completion-index/part';

export const PACKAGE_SERVICE_UNREACHABLE_TEXT = 'Could not reach the package service';
export const NOT_A_PACKAGE_NAME_PREFIX = 'Not a package name: ';

export type IdePackagesClient = Pick<EngineClient, 'backendBaseUrl' | 'backendFetch'>;

/** Module path to names, as assembled from the completion index. */
export type CompletionModulesIndex = Record<string, string[]>;

export interface CompletionIndexAnswer {
  [field: string]: unknown;
  modules: CompletionModulesIndex;
}

/** One entry of an answer, or null when it names no package. */
function normalizeEntry(entry: unknown): IdePackage | null {
  if (typeof entry === 'string') {
    const name = entry.trim().toLowerCase();
    return name === '' ? null : { name, version: '' };
  }
  if (isObject(entry) && typeof entry.name === 'string') {
    const name = entry.name.trim().toLowerCase();
    if (name === '') return null;
    return { name, version: typeof entry.version === 'string' ? entry.version.trim() : '' };
  }
  return null;
}

/** One package per name (the last entry wins), sorted by name. */
export function normalizeIdePackages(entries: readonly unknown[]): IdePackage[] {
  const byName = new Map<string, IdePackage>();
  for (const entry of entries) {
    const pkg = normalizeEntry(entry);
    if (pkg !== null) byName.set(pkg.name, pkg);
  }
  return [...byName.values()].sort((a, b) => a.name.localeCompare(b.name));
}

// A Python project name, optional extras, and optional version clauses: options, paths and addresses never
// match, so nothing but a requirement reaches the engine's installer.
const projectName = '[A-Za-z0-9](?:[A-Za-z0-9._-]*[A-Za-z0-9])?';
const versionClause = '\\s*(?:===|==|!=|<=|>=|~=|<|>)\\s*[A-Za-z0-9.*+!_-]+';
const requirementPattern = new RegExp(
  `^${projectName}(?:\\[\\s*${projectName}(?:\\s*,\\s*${projectName})*\\s*\\])?(?:${versionClause}(?:\\s*,${versionClause})*)?$`,
);

/** Null for a requirement the engine may be sent, else the refusal shown for it. */
export function packageNameError(name: string): string | null {
  return requirementPattern.test(name) ? null : NOT_A_PACKAGE_NAME_PREFIX + name;
}

const thrownMessage = (error: unknown): string =>
  error instanceof Error ? error.message : typeof error === 'string' ? error : '';

export async function fetchIdePackages(client: IdePackagesClient = engineClient): Promise<IdePackage[] | null> {
  try {
    const base = await client.backendBaseUrl();
    const answer = await client.backendFetch(FETCH_PACKAGES_OPERATION, base + PACKAGES_ROUTE);
    if (!answer.res.ok || answer.failure !== null || !isObject(answer.data)) return null;
    const { packages } = answer.data;
    return Array.isArray(packages) ? normalizeIdePackages(packages) : null;
  } catch {
    return null;
  }
}

async function postPackage(
  operation: string,
  route: string,
  name: string,
  client: IdePackagesClient,
): Promise<IdePackageResult> {
  const refusal = packageNameError(name);
  if (refusal !== null) return { ok: false, error: refusal };
  try {
    const base = await client.backendBaseUrl();
    const answer = await client.backendFetch(operation, base + route, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ package: name }),
    });
    if (answer.res.ok && answer.failure === null) return { ok: true };
    return { ok: false, error: answer.failure?.message ?? `HTTP ${answer.res.status}` };
  } catch (error) {
    const message = thrownMessage(error);
    return { ok: false, error: message !== '' ? message : PACKAGE_SERVICE_UNREACHABLE_TEXT };
  }
}

export function installIdePackage(name: string, client: IdePackagesClient = engineClient): Promise<IdePackageResult> {
  return postPackage(INSTALL_PACKAGE_OPERATION, INSTALL_ROUTE, name, client);
}

export function removeIdePackage(name: string, client: IdePackagesClient = engineClient): Promise<IdePackageResult> {
  return postPackage(REMOVE_PACKAGE_OPERATION, REMOVE_ROUTE, name, client);
}

const texts = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((item): item is string => typeof item === 'string') : [];

/**
 * The index with its long lists completed from the continuation pages, one request at a time; null when the
 * first answer is unusable or the client throws. A failing or empty page ends only its own key's pages.
 */
export async function fetchCompletionIndex(client: IdePackagesClient = engineClient): Promise<CompletionIndexAnswer | null> {
  try {
    const base = await client.backendBaseUrl();
    const answer = await client.backendFetch(COMPLETION_INDEX_OPERATION, base + COMPLETION_INDEX_ROUTE);
    if (!answer.res.ok || answer.failure !== null || !isObject(answer.data)) return null;
    const first = answer.data;
    if (!isObject(first.modules)) return null;
    const modules: CompletionModulesIndex = {};
    for (const [key, names] of Object.entries(first.modules)) modules[key] = texts(names);
    if (isObject(first.paths)) for (const [key, names] of Object.entries(first.paths)) modules[key] = texts(names);
    const continuation = Array.isArray(first.continuation) ? first.continuation : [];
    for (const entry of continuation) {
      if (!isObject(entry) || typeof entry.key !== 'string' || typeof entry.total !== 'number') continue;
      const { key, total } = entry;
      let count = modules[key]?.length ?? 0;
      while (count < total) {
        const query = `?key=${encodeURIComponent(key)}&offset=${String(count)}`;
        const page = await client.backendFetch(COMPLETION_INDEX_PART_OPERATION, base + COMPLETION_INDEX_PART_ROUTE + query);
        if (!page.res.ok || page.failure !== null || !isObject(page.data)) break;
        const names = texts(page.data.names);
        if (names.length === 0) break;
        (modules[key] ??= []).push(...names);
        count += names.length;
      }
    }
    return { ...first, modules };
  } catch {
    return null;
  }
}
