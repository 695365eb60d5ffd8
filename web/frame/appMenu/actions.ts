// The app menu's actions wired to the interface's own configuration, storage, secrets and shell.

import { appConfig } from '../config/appConfigStore';
import { sessionTokenSecret } from '../session/session';
import { secretStore } from '../secrets/secretStore';
import { openDialog, readTextFile, saveDialog, writeTextFile } from '../shell';
import { exportAppConfigWith, importAppConfigWith, type ConfigTransferDeps } from './configTransfer';
import { signOutWith } from './signOut';

const configTransfer: ConfigTransferDeps = {
  async getAll() {
    await appConfig.init();
    return appConfig.getAll();
  },
  merge: (values) => appConfig.set(values),
  saveDialog,
  openDialog: (options) => openDialog({ ...options, multiple: false }),
  writeTextFile: async (path, contents) => {
    await writeTextFile(path, contents);
  },
  readTextFile,
  alert: (message) => window.alert(message),
  reload: () => window.location.reload(),
  now: () => new Date(),
};

/** "Export Config...": the whole configuration to a JSON file the user picks. */
export const exportAppConfig = (): Promise<void> => exportAppConfigWith(configTransfer);

/** "Import Config...": merges a JSON file the user picks into the configuration, then reloads. */
export const importAppConfig = (): Promise<void> => importAppConfigWith(configTransfer);

/**
 * Signs the user out: `reset` is the store's `clearUserAndIsAuthenticated`, `navigate` the router's.
 * The web view's local storage is cleared whole and the session token deleted from the protected store.
 */
export function signOut(reset: () => void, navigate: (to: string) => void): Promise<void> {
  return signOutWith(reset, navigate, {
    clearStorage: () => window.localStorage.clear(),
    deleteSessionToken: () => secretStore().delete(sessionTokenSecret),
  });
}

export { registerBeforeSignOut } from './signOut';
export type { BeforeSignOutHook } from './signOut';
