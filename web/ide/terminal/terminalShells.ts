// The shells the Terminal tab offers and the stored choice among them.

import { useCallback, useEffect, useEffectEvent, useState } from 'react';
import { ideTerminalListShells, type ShellInfo } from '../../frame';
import { isDesktopShell } from '../../workspace';

export const TERMINAL_SHELL_STORAGE_KEY = 'orvantelix-ide-terminal-shell-id';

export interface TerminalShellsDeps {
  isDesktopShell(): boolean;
  listShells(): Promise<unknown>;
  storage(): Pick<Storage, 'getItem' | 'setItem'>;
}

export const shellTerminalShellsDeps: TerminalShellsDeps = {
  isDesktopShell: () => isDesktopShell(),
  listShells: ideTerminalListShells,
  storage: () => window.localStorage,
};

export interface TerminalShellChoice {
  shells: ShellInfo[];
  selectedId: string;
}

/**
 * The listed shells and the choice: the stored id when it is listed, else the first listed shell, which is then
 * stored in place of a stale id. A failed list (or unreadable storage) gives no shells and no choice.
 */
export async function loadTerminalShells(deps: TerminalShellsDeps): Promise<TerminalShellChoice> {
  try {
    const answer = await deps.listShells();
    const shells = Array.isArray(answer) ? (answer as ShellInfo[]) : [];
    const stored = deps.storage().getItem(TERMINAL_SHELL_STORAGE_KEY);
    const selectedId = shells.some((shell) => shell.id === stored) ? (stored as string) : (shells[0]?.id ?? '');
    if (selectedId !== '') deps.storage().setItem(TERMINAL_SHELL_STORAGE_KEY, selectedId);
    return { shells, selectedId };
  } catch {
    return { shells: [], selectedId: '' };
  }
}

export interface TerminalShellsState extends TerminalShellChoice {
  loaded: boolean;
  /** Chooses a shell (stored) and replaces the running one. */
  choose(id: string): void;
  /** Replaces the running shell by a new one of the same kind. */
  restart(): void;
  /** Changes on every restart and choice: the terminal view is keyed by it. */
  restartCount: number;
}

/** The bottom panel's terminal state: the list is loaded once, when the panel mounts. */
export function useTerminalShells(deps: TerminalShellsDeps = shellTerminalShellsDeps): TerminalShellsState {
  const inShell = deps.isDesktopShell();
  const [choice, setChoice] = useState<TerminalShellChoice>({ shells: [], selectedId: '' });
  const [loaded, setLoaded] = useState(!inShell);
  const [restartCount, setRestartCount] = useState(0);

  // The list is read once per mount, with the services of that moment.
  const startLoading = useEffectEvent(() => (inShell ? loadTerminalShells(deps) : null));
  useEffect(() => {
    const loading = startLoading();
    if (loading === null) return;
    let mounted = true;
    void loading.then((next) => {
      if (!mounted) return;
      setChoice(next);
      setLoaded(true);
    });
    return () => {
      mounted = false;
    };
  }, []);

  const choose = useCallback(
    (id: string) => {
      setChoice((current) => ({ ...current, selectedId: id }));
      try {
        deps.storage().setItem(TERMINAL_SHELL_STORAGE_KEY, id);
      } catch {
        // the choice still holds for this visit
      }
      setRestartCount((count) => count + 1);
    },
    [deps],
  );
  const restart = useCallback(() => setRestartCount((count) => count + 1), []);
  return { ...choice, loaded, choose, restart, restartCount };
}

/**
 * When the view exists once the tab has been opened: at once outside the shell; inside, once the list has
 * loaded and either no shell is listed or one is chosen.
 */
export function terminalViewShown(opened: boolean, inShell: boolean, state: TerminalShellsState): boolean {
  if (!opened) return false;
  if (!inShell) return true;
  return state.loaded && (state.shells.length === 0 || state.selectedId !== '');
}

/** The view's key: a restart or another shell makes a new view (and a new session). */
export function terminalViewKey(state: Pick<TerminalShellsState, 'restartCount' | 'selectedId'>): string {
  return `${state.restartCount}-${state.selectedId || 'default'}`;
}
