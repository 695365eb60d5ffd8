// The Load and Save row at the top of the three run dialogs. Each row runs one operation at a time.

import { Button, useBusy } from '../../frame';
import {
  loadRunConfigFromWorkspace,
  RUN_CONFIG_FILE_TEXTS,
  saveRunConfigToWorkspace,
  shellRunConfigFileDeps,
  type RunConfigFileDeps,
} from './runConfigFiles';
import type { RunConfigKind, RunConfigPresetSettings } from './runConfigPreset';

export interface RunConfigFileActionsProps {
  kind: RunConfigKind;
  disabled?: boolean;
  /** The dialog's current settings, built by its preset builder. */
  onSaveSettings?: () => RunConfigPresetSettings;
  /** Lays loaded settings over the dialog's form. */
  onLoadSettings?: (settings: RunConfigPresetSettings) => void;
  /** The shell's dialogs and files; tests give their own. */
  files?: RunConfigFileDeps;
}

export function RunConfigFileActions({
  kind,
  disabled = false,
  onSaveSettings,
  onLoadSettings,
  files = shellRunConfigFileDeps,
}: RunConfigFileActionsProps) {
  const { busy, run: runOnce } = useBusy();
  const run = async (operation: () => Promise<void>) => {
    if (!disabled) await runOnce(operation);
  };

  const save = () =>
    run(async () => {
      if (await saveRunConfigToWorkspace(kind, onSaveSettings?.() ?? {}, files)) files.alert(RUN_CONFIG_FILE_TEXTS.saved);
    });

  const load = () =>
    run(async () => {
      const loaded = await loadRunConfigFromWorkspace(files);
      if (!loaded.ok) return;
      onLoadSettings?.(loaded.settings);
      files.alert(RUN_CONFIG_FILE_TEXTS.loaded);
    });

  const off = disabled || busy;
  return (
    <div role="group" aria-label="Run settings file" className="flex items-center gap-2">
      <Button size="xs" variant="secondary" disabled={off} onClick={() => void load()}>
        Load
      </Button>
      <Button size="xs" variant="secondary" disabled={off} onClick={() => void save()}>
        Save
      </Button>
    </div>
  );
}
