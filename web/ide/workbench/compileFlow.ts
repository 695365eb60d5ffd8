// The workbench's Compile command: check that the active file is a strategy the desktop shell can save, build
// its runnable bundle, refuse one the readers would refuse, and save it where the user chooses.

import { friendlyErrorMessage, type SaveDialogOptions } from '../../frame';
import { compileRunnableBundle, RUNNABLE_BUNDLE_SUFFIX, runnableBundleRefusal, type RunnableBundle } from '../../workspace';
import { safeFileName, withDefaultExtension } from '../../workspace';
import { describeError } from '../../workspace';
import type { IdeFolder, IdeTab } from '../../workspace';
import { hasStrategyTemplate } from '../../workspace';
import { exportFileName } from './bridges';

export const COMPILE_TEXTS = {
  noFile: 'Open a file in the editor to compile.',
  notDesktop: 'Compile saves a runnable bundle to disk and only works in the Orvantelix desktop app.',
  notPython: 'Compile only applies to .py files.',
  noTemplate:
    'Compile requires the Orvantelix strategy template: top-level def on_init(), def on_bar(...), and def on_finish(). Use a new .py file or match the default template.',
  failed: 'Compile failed.',
  saved: 'Runnable bundle saved.',
  dialogTitle: 'Save runnable bundle',
} as const;

export const bundleDialogFilters = [
  { name: 'Orvantelix runnable (JSON)', extensions: ['json'] },
  { name: 'All files', extensions: ['*'] },
];

/** The suggested file name: the title without ".py", made safe, at most 120 characters, plus ".morvex.json". */
export function bundleFileName(title: unknown): string {
  const stem = safeFileName(title).replace(/\.py$/i, '');
  return `${exportFileName(stem, 120)}${RUNNABLE_BUNDLE_SUFFIX}`;
}

export interface CompileFlowDeps {
  ready: boolean;
  activeTab: IdeTab | undefined;
  tabs: readonly IdeTab[];
  folders: readonly IdeFolder[];
  /** The installed IDE packages. */
  packages: unknown;
  workspaceRootPath: string;
  /** The editor's text of the active tab. */
  liveText(): string;
  isDesktopShell(): boolean;
  documentsDir(): Promise<string>;
  joinPath(...parts: string[]): Promise<string>;
  saveDialog(options: SaveDialogOptions): Promise<string | null>;
  writeTextFile(path: string, contents: string): Promise<unknown>;
  message(text: string): Promise<void> | void;
}

/** The Compile button: the written path, or null when nothing was written. */
export async function runCompileFlow(deps: CompileFlowDeps): Promise<string | null> {
  const tab = deps.activeTab;
  if (!deps.ready || tab === undefined) return refuse(deps, COMPILE_TEXTS.noFile);
  if (!deps.isDesktopShell()) return refuse(deps, COMPILE_TEXTS.notDesktop);
  if (!safeFileName(tab.title).toLowerCase().endsWith('.py')) return refuse(deps, COMPILE_TEXTS.notPython);
  const live = deps.liveText();
  if (!hasStrategyTemplate(live)) return refuse(deps, COMPILE_TEXTS.noTemplate);

  const built = compileRunnableBundle({
    entryTab: tab,
    tabs: deps.tabs,
    folders: deps.folders,
    packages: deps.packages,
    getContentForTabId: (tabId) =>
      tabId === tab.tabId ? live : (deps.tabs.find((other) => other.tabId === tabId)?.content ?? ''),
  });
  if (!built.ok) return refuse(deps, friendlyErrorMessage(built.error, { fallback: COMPILE_TEXTS.failed }));
  // A bundle the chart and the forward runs would refuse is not written at all.
  const refusal = runnableBundleRefusal(built.artifact);
  if (refusal !== null) return refuse(deps, `${COMPILE_TEXTS.failed}\n\n${refusal}`);

  try {
    return await saveBundle(deps, tab, built.artifact);
  } catch (error) {
    console.error('Compile failed:', error);
    return refuse(deps, `${COMPILE_TEXTS.failed}\n\n${describeError(error)}`);
  }
}

async function saveBundle(deps: CompileFlowDeps, tab: IdeTab, bundle: RunnableBundle): Promise<string | null> {
  const root = deps.workspaceRootPath.trim();
  const folder = root !== '' ? root : await deps.documentsDir();
  const defaultPath = await deps.joinPath(folder, bundleFileName(tab.title));
  const chosen = await deps.saveDialog({ title: COMPILE_TEXTS.dialogTitle, defaultPath, filters: bundleDialogFilters });
  if (chosen === null || chosen === '') return null;
  const path = withDefaultExtension(chosen, RUNNABLE_BUNDLE_SUFFIX);
  await deps.writeTextFile(path, JSON.stringify(bundle, null, 2));
  await deps.message(COMPILE_TEXTS.saved);
  return path;
}

async function refuse(deps: CompileFlowDeps, text: string): Promise<null> {
  await deps.message(text);
  return null;
}
