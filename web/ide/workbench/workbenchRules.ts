// The workbench's own rules: per-tab test state, the run gate's flag, the toolbar's Compile rule, the
// save-as suggestion, the duplicate-name check and the Import flow.

import { safeFileName } from '../../workspace';
import type { IdeTab } from '../../workspace';
import { fileNameTakenInFolder, hasStrategyTemplate, uniqueImportTitle } from '../../workspace';
import { NO_WORKSPACE_FOLDER_ALERT, type ImportedFile } from '../../workspace';
import { hasTestResultContent } from '../results/paneRules';

export { hasTestResultContent };

export interface TestRunRecord {
  label: string;
  success?: unknown;
  error?: string;
}

/** The test state of one editor tab; an update replaces the whole entry. */
export interface TestResultEntry {
  running?: boolean;
  success?: unknown;
  error?: string;
  optimization?: boolean;
  progress?: unknown;
  partialRuns?: TestRunRecord[];
  runs?: TestRunRecord[];
  geneticSummary?: { fitnessMetric: string; populationSize: number; generations: number; stopped?: boolean };
  stoppedEarly?: boolean;
}

export type TestResultsByTabId = Readonly<Record<string, TestResultEntry>>;

/** What starts once the run disclaimer is acknowledged. */
export type PendingRunAction =
  { kind: 'none' } | { kind: 'run' } | { kind: 'debugRun' } | { kind: 'backtest'; submission: unknown };

/** The active file of a workspace state, if any. */
export const activeTabOf = (state: { tabs: readonly IdeTab[]; activeTabId: string | null }): IdeTab | undefined =>
  state.activeTabId === null ? undefined : state.tabs.find((tab) => tab.tabId === state.activeTabId);

/** The results with one tab's entry set, or removed for null. */
export function withTestResult(
  results: TestResultsByTabId,
  tabId: string,
  entry: TestResultEntry | null,
): TestResultsByTabId {
  const next = { ...results };
  if (entry === null) delete next[tabId];
  else next[tabId] = entry;
  return next;
}

/** The entries of tabs that still exist; the same object when none went away. */
export function pruneTestResults(results: TestResultsByTabId, tabs: readonly IdeTab[]): TestResultsByTabId {
  const ids = new Set(tabs.map((tab) => tab.tabId));
  const kept = Object.entries(results).filter(([tabId]) => ids.has(tabId));
  return kept.length === Object.keys(results).length ? results : Object.fromEntries(kept);
}

/** The leave guard's answer: a backtest in flight, or a tab holding a result. */
export const shouldConfirmLeaveFor = (backtestPending: boolean, results: TestResultsByTabId): boolean =>
  backtestPending || Object.values(results).some(hasTestResultContent);

export const RUN_DISCLAIMER_SKIP_KEY = 'vaskel-dor-orvantelix-skip-run-disclaimer';

/** Skipped only for a stored "1"; an unreadable storage counts as not skipped. */
export function isRunDisclaimerSkipped(): boolean {
  try {
    return window.localStorage.getItem(RUN_DISCLAIMER_SKIP_KEY) === '1';
  } catch {
    return false;
  }
}

export const COMPILE_READY_TOOLTIP =
  'Save a runnable bundle (workspace modules, imports, IDE packages) for later chart attachment';
export const COMPILE_TEMPLATE_TOOLTIP =
  'Add def on_init(), def on_bar(...), and def on_finish() — the Orvantelix strategy template.';

/** The Compile button for a tab: absent for files other than .py; disabled while busy or without the template. */
export function compileButtonState(
  tab: Pick<IdeTab, 'title' | 'content'> | undefined,
  busy: boolean,
): { disabled: boolean; tooltip: string } | null {
  if (tab === undefined || !safeFileName(tab.title).toLowerCase().endsWith('.py')) return null;
  const template = hasStrategyTemplate(tab.content ?? '');
  return { disabled: busy || !template, tooltip: template ? COMPILE_READY_TOOLTIP : COMPILE_TEMPLATE_TOOLTIP };
}

export const DUPLICATE_NAME_TEXT = 'A file with that name already exists in this location.';

/** The name check of the New file and Save as copy dialogs: the error text, or empty. */
export function duplicateNameError(tabs: readonly IdeTab[], folderId: string | null | undefined, name: string): string {
  return fileNameTakenInFolder(tabs, folderId, name.trim()) ? DUPLICATE_NAME_TEXT : '';
}

/** The copy's suggested name: "_copy" before the last dot unless that dot is first or last. */
export function saveAsSuggestedName(title: unknown): string {
  if (typeof title !== 'string') return '';
  const trimmed = title.trim();
  if (trimmed === '') return '';
  const dot = trimmed.lastIndexOf('.');
  if (dot > 0 && dot < trimmed.length - 1) return `${trimmed.slice(0, dot)}_copy${trimmed.slice(dot)}`;
  return `${trimmed}_copy`;
}

/** The chosen files as workspace titles, each unique against the tabs' titles and the files before it. */
export function importedTitles(paths: readonly string[], tabs: readonly IdeTab[]): string[] {
  const taken = new Set(tabs.map((tab) => tab.title).filter((title) => typeof title === 'string' && title !== ''));
  return paths.map((path) => {
    const name = path.replace(/\\/g, '/').split('/').pop() || 'imported';
    const title = uniqueImportTitle(name, (candidate) => taken.has(candidate));
    taken.add(title);
    return title;
  });
}

export interface ImportFlowDeps {
  ready: boolean;
  rootPath: string;
  tabs: readonly IdeTab[];
  pickFiles(): Promise<string[] | null>;
  readText(path: string): Promise<string>;
  importPyFilesAsTabs(files: readonly ImportedFile[]): void;
  message(text: string): Promise<void> | void;
}

/** The Import command: pick files, read them, and add them as tabs with unique titles. */
export async function runImportFlow(deps: ImportFlowDeps): Promise<void> {
  if (!deps.ready) {
    await deps.message('Workspace is still loading.');
    return;
  }
  if (deps.rootPath.trim() === '') {
    await deps.message(NO_WORKSPACE_FOLDER_ALERT);
    return;
  }
  try {
    const paths = await deps.pickFiles();
    if (paths === null || paths.length === 0) return;
    const contents: string[] = [];
    for (const path of paths) contents.push(await deps.readText(path));
    const titles = importedTitles(paths, deps.tabs);
    deps.importPyFilesAsTabs(titles.map((title, i) => ({ title, content: contents[i] ?? '', folderId: null })));
  } catch (error) {
    console.error('Import Python failed:', error);
    const text = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
    await deps.message(`Failed to import: ${text || 'Could not import the file.'}`);
  }
}
