// What the Test results view shows for a tab's test entry, in order of precedence, and the texts it shows.

import { isObject } from '../../frame';

/** A finished (or, while optimising, completed) run of an optimisation. */
export interface ResultRun {
  label?: unknown;
  success?: unknown;
  error?: unknown;
}

/** Whether an entry has anything to show; the workbench's leave guard asks this for every tab. */
export function hasTestResultContent(entry: unknown): boolean {
  if (!isObject(entry)) return false;
  const nonEmpty = (list: unknown) => Array.isArray(list) && list.length > 0;
  return (
    Boolean(entry.running) ||
    (Boolean(entry.optimization) && (nonEmpty(entry.partialRuns) || nonEmpty(entry.runs))) ||
    (typeof entry.error === 'string' && entry.error !== '') ||
    (entry.success !== undefined && entry.success !== null)
  );
}

export type PaneView =
  | { kind: 'empty'; header: string }
  | {
      kind: 'optimization';
      runs: readonly ResultRun[];
      stoppedEarly: boolean;
      geneticSummary: Record<string, unknown> | null;
      inProgressNote: string | null;
    }
  | { kind: 'optimizationRunning'; genetic: boolean; header: string; lines: string[] }
  | { kind: 'running'; header: string }
  | { kind: 'error'; header: string; error: string }
  | { kind: 'success'; header: string; success: Record<string, unknown>; reportTitle: string }
  | { kind: 'none' };

const count = (value: unknown): number => (typeof value === 'number' ? value : 0);

const nonEmptyList = (value: unknown): value is ResultRun[] => Array.isArray(value) && value.length > 0;

/** The first rule that applies to the entry decides what the pane shows. */
export function paneView(entry: unknown, fileTitle: string): PaneView {
  const title = fileTitle.trim();
  const titled = (lead: string, without: string) => (title === '' ? without : `${lead}${title}`);
  if (!hasTestResultContent(entry) || !isObject(entry)) {
    return { kind: 'empty', header: title === '' ? 'Test results' : `Result for ${title}` };
  }
  const progress = isObject(entry.progress) ? entry.progress : {};
  const genetic = progress.phase === 'genetic';
  const running = Boolean(entry.running);
  const optimization = Boolean(entry.optimization);
  const summary = isObject(entry.geneticSummary) ? entry.geneticSummary : null;

  if (optimization && nonEmptyList(entry.partialRuns) && (running || !nonEmptyList(entry.runs))) {
    let note: string;
    if (running && genetic) {
      note =
        `Running: generation ${count(progress.generation)} of ${count(progress.generations)}, ` +
        `individual ${count(progress.individual)} of ${count(progress.populationSize)}`;
      if (count(progress.totalSteps) > 0) {
        note += ` · backtest ${count(progress.currentStep)} of ${count(progress.totalSteps)} overall`;
      }
      note += '. Tabs update as each run completes.';
    } else if (running) {
      note = `Running backtest ${count(progress.current)} of ${count(progress.total)}. Tabs update as each run completes.`;
    } else {
      note = 'Optimization finishing — completed runs below.';
    }
    return {
      kind: 'optimization',
      runs: entry.partialRuns,
      stoppedEarly: false,
      geneticSummary: genetic ? summary : null,
      inProgressNote: note,
    };
  }
  if (optimization && nonEmptyList(entry.runs)) {
    return {
      kind: 'optimization',
      runs: entry.runs,
      stoppedEarly: Boolean(entry.stoppedEarly),
      geneticSummary: summary,
      inProgressNote: null,
    };
  }
  if (optimization && running) {
    if (genetic) {
      const lines = [
        `Generation ${count(progress.generation)} of ${count(progress.generations)}, ` +
          `individual ${count(progress.individual)} of ${count(progress.populationSize)}`,
      ];
      if (count(progress.totalSteps) > 0) {
        lines.push(`Overall progress: ${count(progress.currentStep)} / ${count(progress.totalSteps)} backtest(s)`);
      }
      return {
        kind: 'optimizationRunning',
        genetic: true,
        header: titled('Genetic optimization — ', 'Genetic optimization'),
        lines,
      };
    }
    const current = count(progress.current);
    const total = count(progress.total);
    return {
      kind: 'optimizationRunning',
      genetic: false,
      header: title === '' ? `Optimization (${current}/${total})` : `Optimization — ${title} (${current}/${total})`,
      lines: [`Brute-force optimization: running backtest ${current} of ${total}…`],
    };
  }
  if (running) return { kind: 'running', header: titled('Running backtest — ', 'Running backtest…') };
  if (typeof entry.error === 'string' && entry.error !== '') {
    return { kind: 'error', header: titled('Backtest failed — ', 'Backtest failed'), error: entry.error };
  }
  if (isObject(entry.success)) {
    return {
      kind: 'success',
      header: titled('Backtest result — ', 'Backtest result'),
      success: entry.success,
      reportTitle: title === '' ? 'Backtest result' : title,
    };
  }
  return { kind: 'none' };
}

/** A run's label trimmed; empty when it is not a text. */
export const runLabel = (run: unknown): string => (isObject(run) && typeof run.label === 'string' ? run.label.trim() : '');

/** A run's tab label: long labels cut to 19 characters and "…", empty ones "Run {k}". */
export function runTabLabel(run: unknown, index: number): string {
  const label = runLabel(run);
  if (label === '') return `Run ${index + 1}`;
  return label.length > 20 ? `${label.slice(0, 19)}…` : label;
}

/** The selected tab kept while it is still a run of the list, else the first. */
export function keptRunSelection(selected: string, runCount: number): string {
  const index = Number.parseInt(selected, 10);
  return Number.isInteger(index) && index >= 0 && index < runCount && String(index) === selected ? selected : '0';
}

/** The run shown for a selection: the selection bounded to the list, an unparsable one counting as 0. */
export function shownRunIndex(selected: string, runCount: number): number {
  const index = Number.parseInt(selected, 10);
  if (!Number.isFinite(index)) return 0;
  return Math.min(Math.max(index, 0), Math.max(runCount - 1, 0));
}

/** The header of the optimisation results. */
export function optimizationHeader(fileTitle: string, runCount: number, geneticSummary: Record<string, unknown> | null) {
  const title = fileTitle.trim();
  const genetic = geneticSummary !== null;
  if (title === '') return `${genetic ? 'Genetic optimization results' : 'Optimization results'} · ${runCount} run(s)`;
  let text = `${genetic ? 'Genetic optimization — ' : 'Optimization — '}${title} · ${runCount} run(s)`;
  if (genetic && typeof geneticSummary.fitnessMetric === 'string') text += ` · fitness: ${geneticSummary.fitnessMetric}`;
  return text;
}

/** The status line at the right of the optimisation header. */
export function optimizationStatus(
  stoppedEarly: boolean,
  geneticSummary: Record<string, unknown> | null,
  inProgressNote: string | null | undefined,
): string {
  if (stoppedEarly || Boolean(geneticSummary?.stopped)) return 'Stopped early — showing completed runs only.';
  return typeof inProgressNote === 'string' ? inProgressNote.trim() : '';
}
