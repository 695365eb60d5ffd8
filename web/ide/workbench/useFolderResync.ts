import { useEffect, useRef } from 'react';

/**
 * Writes the workspace to its folder and reads the folder back once the workspace is ready with a folder in
 * the desktop shell, and again whenever another folder is linked: files put there meanwhile come in, and a
 * freshly loaded folder opens its files. What the user does while it runs is kept (see the folder mirror).
 */
export function useFolderResync(
  ready: boolean,
  rootPath: string,
  resync: () => Promise<void>,
  isDesktopShell: () => boolean,
): void {
  const resyncRef = useRef(resync);
  resyncRef.current = resync;
  const desktopRef = useRef(isDesktopShell);
  desktopRef.current = isDesktopShell;
  useEffect(() => {
    if (!ready || rootPath.trim() === '' || !desktopRef.current()) return;
    void resyncRef.current();
  }, [ready, rootPath]);
}
