// The markets feature's files in the application configuration folder: the folder is created once per
// file owner (a failure is ignored and not retried), and what interrupted atomic writes of the owner's
// files left behind is cleared before its first write.

import { configFiles, removeLeftoverTemporaries, type ConfigFileService } from '../../frame';

export interface ConfigFolderAccess {
  readonly files: ConfigFileService;
  /** Resolves once the folder has been created (or failed to be) and the owner's leftovers are gone. */
  prepare(): Promise<void>;
}

export function configFolderAccess(names: readonly string[], files?: ConfigFileService): ConfigFolderAccess {
  let service = files;
  let prepared: Promise<void> | null = null;
  return {
    // Resolved at first use, so that the shared instances made at module load take the shell's service.
    get files() {
      service ??= configFiles();
      return service;
    },
    prepare() {
      prepared ??= (async () => {
        await this.files.ensureDir().catch(() => undefined);
        await removeLeftoverTemporaries(this.files, names);
      })();
      return prepared;
    },
  };
}
