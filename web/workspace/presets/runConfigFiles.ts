// Saving and loading run-configuration presets in the IDE's workspace folder through the desktop shell's
// dialogs and files. Both tell the user what went wrong themselves (the web view's alert box); a cancelled
// dialog ends silently.

import {
  joinPath,
  openDialog,
  readTextFile,
  saveDialog,
  writeTextFile,
  type OpenDialogOptions,
  type SaveDialogOptions,
} from '../../frame';
import { withDefaultExtension } from '../naming/safeNames';
import { describeError, isDesktopShell } from '../naming/shellChecks';
import { getWorkspaceRootPath } from '../model/workspaceFile';
import {
  parseRunConfigPreset,
  presetFundamentalsRefusal,
  runConfigDefaultFileName,
  runConfigDialogFilters,
  serializeRunConfigPreset,
  type RunConfigKind,
  type RunConfigPresetSettings,
} from './runConfigPreset';

export const RUN_CONFIG_FILE_TEXTS = {
  noDesktop: 'Save and load settings requires the Orvantelix desktop app with a workspace folder set.',
  noFolder: 'Set a Orvantelix workspace folder first (Files sidebar → Workspace Folder).',
  saveFailed: 'Could not save settings.',
  loadFailed: 'Could not load settings.',
  saved: 'Settings saved.',
  loaded: 'Settings loaded.',
} as const;

export const RUN_CONFIG_EXTENSION = '.zvs';

export interface RunConfigFileDeps {
  isDesktopShell(): boolean;
  getWorkspaceRootPath(): string;
  joinPath(...parts: string[]): Promise<string>;
  saveDialog(options: SaveDialogOptions): Promise<string | null>;
  openDialog(options: OpenDialogOptions): Promise<string | string[] | null>;
  readTextFile(path: string): Promise<string>;
  writeTextFile(path: string, contents: string): Promise<unknown>;
  alert(text: string): void;
  now?(): Date;
}

export const shellRunConfigFileDeps: RunConfigFileDeps = {
  isDesktopShell,
  getWorkspaceRootPath: () => getWorkspaceRootPath(),
  joinPath,
  saveDialog,
  openDialog: (options) => openDialog(options),
  readTextFile: (path) => readTextFile(path),
  writeTextFile: (path, contents) => writeTextFile(path, contents),
  alert: (text) => window.alert(text),
};

/** The workspace folder for presets, or null after telling the user why there is none. */
export function requireRunConfigFolder(deps: RunConfigFileDeps = shellRunConfigFileDeps): string | null {
  if (!deps.isDesktopShell()) {
    deps.alert(RUN_CONFIG_FILE_TEXTS.noDesktop);
    return null;
  }
  const folder = deps.getWorkspaceRootPath().trim();
  if (folder === '') {
    deps.alert(RUN_CONFIG_FILE_TEXTS.noFolder);
    return null;
  }
  return folder;
}

/** The folder (without trailing separators) joined with a file name by the shell's path service. */
export function joinWorkspacePath(
  folder: string,
  name: string,
  deps: Pick<RunConfigFileDeps, 'joinPath'> = shellRunConfigFileDeps,
): Promise<string> {
  return deps.joinPath(folder.replace(/[\\/]+$/, ''), name);
}

export async function saveRunConfigToWorkspace(
  kind: RunConfigKind,
  settings: RunConfigPresetSettings,
  deps: RunConfigFileDeps = shellRunConfigFileDeps,
): Promise<boolean> {
  const folder = requireRunConfigFolder(deps);
  if (folder === null) return false;
  try {
    const defaultPath = await joinWorkspacePath(folder, runConfigDefaultFileName(kind), deps);
    const chosen = await deps.saveDialog({ defaultPath, filters: runConfigDialogFilters });
    if (typeof chosen !== 'string' || chosen === '') return false;
    await deps.writeTextFile(
      withDefaultExtension(chosen, RUN_CONFIG_EXTENSION),
      serializeRunConfigPreset(kind, settings, deps.now?.()),
    );
    return true;
  } catch (error) {
    console.error('[saveRunConfigToWorkspace]', error);
    deps.alert(`${RUN_CONFIG_FILE_TEXTS.saveFailed}\n\n${describeError(error)}`);
    return false;
  }
}

export type LoadedRunConfig = { ok: true; settings: RunConfigPresetSettings } | { ok: false };

export async function loadRunConfigFromWorkspace(
  deps: RunConfigFileDeps = shellRunConfigFileDeps,
): Promise<LoadedRunConfig> {
  const folder = requireRunConfigFolder(deps);
  if (folder === null) return { ok: false };
  try {
    const chosen = await deps.openDialog({ defaultPath: folder, multiple: false, filters: runConfigDialogFilters });
    if (typeof chosen !== 'string' || chosen === '') return { ok: false };
    const parsed = parseRunConfigPreset(await deps.readTextFile(chosen));
    if (!parsed.ok) {
      deps.alert(parsed.error);
      return { ok: false };
    }
    // Fundamentals paths from a file are held to the same rule as typed ones; the form stays as it was.
    const refusal = presetFundamentalsRefusal(parsed.config.settings);
    if (refusal !== null) {
      deps.alert(refusal);
      return { ok: false };
    }
    return { ok: true, settings: parsed.config.settings };
  } catch (error) {
    console.error('[loadRunConfigFromWorkspace]', error);
    deps.alert(`${RUN_CONFIG_FILE_TEXTS.loadFailed}\n\n${describeError(error)}`);
    return { ok: false };
  }
}
