// "Export Config..." and "Import Config...": the whole application configuration to and from a JSON file
// the user picks. Both talk to the user through the blocking alert box and never throw.

import type { DialogFilter } from '../shell';

export const invalidConfigFileMessage = 'Invalid config file format';
const jsonFilters: DialogFilter[] = [{ name: 'JSON', extensions: ['json'] }];

export interface ConfigTransferDeps {
  /** A shallow copy of the configuration as held in memory. */
  getAll(): Record<string, unknown> | Promise<Record<string, unknown>>;
  /** Lays the members over the configuration and resolves once it is written. */
  merge(values: Record<string, unknown>): Promise<void>;
  saveDialog(options: { defaultPath: string; filters: DialogFilter[] }): Promise<string | null>;
  openDialog(options: { filters: DialogFilter[] }): Promise<string | null>;
  writeTextFile(path: string, text: string): Promise<void>;
  readTextFile(path: string): Promise<string>;
  alert(message: string): void;
  reload(): void;
  now(): Date;
}

/** "Orvantelix-config-" and the UTC date of the moment, as the export's default file name. */
export function exportFileName(now: Date): string {
  return `Orvantelix-config-${now.toISOString().slice(0, 10)}.json`;
}

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === 'string' ? error : String(error);
}

export async function exportAppConfigWith(deps: ConfigTransferDeps): Promise<void> {
  try {
    const text = JSON.stringify(await deps.getAll(), null, 2);
    const path = await deps.saveDialog({ defaultPath: exportFileName(deps.now()), filters: jsonFilters });
    if (path === null) return;
    await deps.writeTextFile(path, text);
    console.log('Config exported successfully to:', path);
    deps.alert('Configuration exported successfully!');
  } catch (error) {
    console.error('Failed to export config:', error);
    deps.alert(`Failed to export config: ${messageOf(error)}`);
  }
}

/** The members of an imported file: only a JSON object is a configuration (a list is refused too). */
export function parseImportedConfig(text: string): Record<string, unknown> {
  const value: unknown = JSON.parse(text);
  if (typeof value !== 'object' || value === null || Array.isArray(value)) {
    throw new Error(invalidConfigFileMessage);
  }
  return value as Record<string, unknown>;
}

export async function importAppConfigWith(deps: ConfigTransferDeps): Promise<void> {
  let keys: string[];
  try {
    const path = await deps.openDialog({ filters: jsonFilters });
    if (path === null) return;
    const values = parseImportedConfig(await deps.readTextFile(path));
    await deps.merge(values);
    keys = Object.keys(values);
  } catch (error) {
    console.error('Failed to import config:', error);
    deps.alert(`Failed to import config: ${messageOf(error)}`);
    return;
  }
  console.log('Config imported successfully:', keys);
  deps.alert('Configuration imported successfully! Refreshing app now.');
  deps.reload();
}
