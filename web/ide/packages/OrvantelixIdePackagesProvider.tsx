// The IDE's packages and completion index for the whole IDE page: the list shows at once from the browser's
// storage, the engine's answers replace it, and installs and removals go through the engine.

import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import {
  fetchCompletionIndex,
  fetchIdePackages,
  installIdePackage,
  normalizeIdePackages,
  removeIdePackage,
  type CompletionModulesIndex,
  type IdePackage,
  type IdePackageResult,
  type IdePackagesClient,
} from './idePackagesClient';

export const IDE_PACKAGES_STORAGE_KEY = 'vaskel-dor-orvantelix-ide-packages';
export const EMPTY_PACKAGE_NAME_TEXT = 'Enter a package name.';

export interface IdePackagesContextValue {
  packages: IdePackage[];
  addPackage(name: string): Promise<IdePackageResult>;
  removePackage(name: string): Promise<IdePackageResult>;
  completionModules: CompletionModulesIndex | null;
  refreshCompletionIndex(): Promise<void>;
}

const IdePackagesContext = createContext<IdePackagesContextValue | null>(null);

/** The stored list: anything but a JSON list reads as none. */
export function readStoredIdePackages(): IdePackage[] {
  try {
    const text = localStorage.getItem(IDE_PACKAGES_STORAGE_KEY);
    if (text === null) return [];
    const parsed: unknown = JSON.parse(text);
    return Array.isArray(parsed) ? normalizeIdePackages(parsed) : [];
  } catch {
    return [];
  }
}

function storeIdePackages(packages: readonly IdePackage[]): void {
  try {
    localStorage.setItem(IDE_PACKAGES_STORAGE_KEY, JSON.stringify(packages));
  } catch {
    // A refusing storage only means the list lasts while the page is open.
  }
}

export function OrvantelixIdePackagesProvider({
  children,
  client,
}: {
  children?: ReactNode;
  /** The engine client; the page's own unless given. */
  client?: IdePackagesClient;
}) {
  const [packages, setPackages] = useState<IdePackage[]>(readStoredIdePackages);
  const [completionModules, setCompletionModules] = useState<CompletionModulesIndex | null>(null);
  const mounted = useRef(false);

  useEffect(() => storeIdePackages(packages), [packages]);

  const refreshCompletionIndex = useCallback(async () => {
    const index = await fetchCompletionIndex(client);
    if (index !== null && mounted.current) setCompletionModules(index.modules);
  }, [client]);

  useEffect(() => {
    mounted.current = true;
    void fetchIdePackages(client).then((list) => {
      if (list !== null && mounted.current) setPackages(list);
    });
    void refreshCompletionIndex();
    return () => {
      mounted.current = false;
    };
  }, [client, refreshCompletionIndex]);

  const addPackage = useCallback(
    async (typed: string): Promise<IdePackageResult> => {
      const name = typed.trim().toLowerCase();
      if (name === '') return { ok: false, error: EMPTY_PACKAGE_NAME_TEXT };
      const installed = await installIdePackage(name, client);
      if (!installed.ok) return installed;
      const list = await fetchIdePackages(client);
      if (mounted.current) {
        setPackages((current) =>
          list !== null
            ? list
            : current.some((pkg) => pkg.name === name)
              ? current
              : normalizeIdePackages([...current, { name, version: '' }]),
        );
      }
      await refreshCompletionIndex();
      return { ok: true };
    },
    [client, refreshCompletionIndex],
  );

  const removePackage = useCallback(
    async (name: string): Promise<IdePackageResult> => {
      const removed = await removeIdePackage(name, client);
      if (!removed.ok) return removed;
      if (mounted.current) setPackages((current) => current.filter((pkg) => pkg.name !== name));
      await refreshCompletionIndex();
      return { ok: true };
    },
    [client, refreshCompletionIndex],
  );

  const value = useMemo<IdePackagesContextValue>(
    () => ({ packages, addPackage, removePackage, completionModules, refreshCompletionIndex }),
    [packages, addPackage, removePackage, completionModules, refreshCompletionIndex],
  );
  return <IdePackagesContext.Provider value={value}>{children}</IdePackagesContext.Provider>;
}

export function useOrvantelixIdePackages(): IdePackagesContextValue {
  const value = useContext(IdePackagesContext);
  if (value === null) throw new Error('useOrvantelixIdePackages must be used within OrvantelixIdePackagesProvider');
  return value;
}

/** The packages where the IDE page provides them, else null (parts shown outside the page leave them out). */
export function useOptionalIdePackages(): IdePackagesContextValue | null {
  return useContext(IdePackagesContext);
}
