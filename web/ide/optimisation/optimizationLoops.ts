// The two parameter searches the workbench runs for a submission: every combination of a grid, or a seeded
// genetic search. Strictly one backtest after the other; Stop is read before each run and aborts the one in
// flight; a failed run is recorded and the search goes on.
import { buildBacktestPayload, type BacktestRequest, type BacktestSubmission } from '../backtest/backtestRequest';
import { ABORTED, classifyBacktestOutcome, type BacktestOutcome } from '../backtest/backtestSocket';
import type { BacktestProgress } from '../output/backtestProgress';
import {
  STOPPED_OUTPUT_TEXT,
  sendBacktestRun,
  type BacktestFlowDeps,
  type SubmissionContext,
} from '../workbench/backtestFlow';
import type { TestResultEntry, TestRunRecord } from '../workbench/workbenchRules';
import {
  DEFAULT_FITNESS_METRIC,
  decodeChromosome,
  geneticInputs,
  initialPopulation,
  isRealScore,
  nextGeneration,
  rankByFitness,
  runFitness,
  seededRandom,
  type Chromosome,
} from './genetic';
import { paramsLabel } from './grid';
import { resultPartSharing } from './sharedParts';

export const STOPPED_BEFORE_ANY_RUN_TEXT = 'Stopped before any run completed.';
export const INVALID_GENETIC_CONFIG_TEXT = 'Invalid genetic optimization config.';

type GridSubmission = Extract<BacktestSubmission, { type: 'optimization' }>;
type GeneticSubmission = Extract<BacktestSubmission, { type: 'genetic_optimization' }>;

/** One run of a search: aborted by Stop, or settled as a success or an error. */
async function searchRun(
  payload: BacktestRequest,
  context: SubmissionContext,
  deps: BacktestFlowDeps,
  share: (result: unknown) => unknown,
): Promise<BacktestOutcome | 'aborted'> {
  // Engine progress is not shown during a search: the bar shows the search's own.
  const { outcome, resultSeen, stderrSeen } = await sendBacktestRun(payload, context, deps);
  if (outcome.error === ABORTED) return 'aborted';
  const settled = classifyBacktestOutcome(outcome, resultSeen, stderrSeen);
  return 'success' in settled ? { success: share(settled.success) } : settled;
}

const record = (label: string, outcome: BacktestOutcome): TestRunRecord =>
  'success' in outcome ? { label, success: outcome.success } : { label, error: outcome.error };

/** Brute force: every run of the submission in its order. */
export async function runGridOptimization(
  submission: GridSubmission,
  context: SubmissionContext,
  deps: BacktestFlowDeps,
): Promise<void> {
  const { tabId } = context;
  const total = submission.runs.length;
  deps.appendOutputLine(`Optimization (brute force): ${total} backtest run(s).`);
  deps.showTestResults();
  const finished: TestRunRecord[] = [];
  const share = resultPartSharing();
  let stopped = false;
  for (let k = 1; k <= total; k += 1) {
    if (deps.stop.requested) {
      deps.appendOutputLine(STOPPED_OUTPUT_TEXT);
      stopped = true;
      break;
    }
    const run = submission.runs[k - 1]!;
    const progress = { current: k, total };
    deps.setEntry(tabId, { optimization: true, running: true, progress, partialRuns: [...finished] });
    deps.setBacktestProgress(progress);
    deps.appendOutputLine(`\n── Run ${k}/${total}: ${run.label} ──`);
    const outcome = await searchRun(run.payload, context, deps, share);
    if (outcome === 'aborted') {
      deps.appendOutputLine(STOPPED_OUTPUT_TEXT);
      stopped = true;
      break;
    }
    finished.push(record(run.label, outcome));
    deps.setEntry(tabId, { optimization: true, running: k < total, progress, partialRuns: [...finished] });
    deps.setBacktestProgress(progress);
  }
  if (stopped && finished.length === 0) deps.setEntry(tabId, { error: STOPPED_BEFORE_ANY_RUN_TEXT });
  else deps.setEntry(tabId, { optimization: true, runs: finished, ...(stopped ? { stoppedEarly: true } : {}) });
  deps.appendOutputLine(
    stopped
      ? `\nOptimization stopped (${finished.length} run(s) completed).`
      : `\nOptimization finished (${finished.length} run(s)).`,
  );
}

/** A score as the ranking shows it: six significant digits, or "failed/n/a" for no real score. */
export const shownFitness = (fitness: number) => (isRealScore(fitness) ? fitness.toPrecision(6) : 'failed/n/a');

interface Scored {
  fitness: number;
  label: string;
  outcome: BacktestOutcome;
}

/** Highest fitness first; equal fitness keeps the earlier evaluation first. */
function rankedRuns(scored: readonly Scored[], metric: string): TestRunRecord[] {
  return rankByFitness(scored.map((entry) => entry.fitness)).map((index, k) => {
    const { fitness, label, outcome } = scored[index]!;
    return record(`#${k + 1} ${label} · ${metric}=${shownFitness(fitness)}`, outcome);
  });
}

const asNumber = (value: unknown) => Number(value);

/** The genetic search: P individuals per generation, each backtested, the next generation bred from them. */
export async function runGeneticOptimization(
  submission: GeneticSubmission,
  context: SubmissionContext,
  deps: BacktestFlowDeps,
): Promise<void> {
  const { tabId } = context;
  const settings = submission.genetic;
  const P = Math.floor(asNumber(settings.populationSize));
  const G = Math.floor(asNumber(settings.generations));
  const elitism = Math.floor(asNumber(settings.elitism));
  const [crossoverRate, mutationRate] = [asNumber(settings.crossoverRate), asNumber(settings.mutationRate)];
  const metric = (typeof settings.fitnessMetric === 'string' ? settings.fitnessMetric.trim() : '') || DEFAULT_FITNESS_METRIC;
  const { paramNames, genes } = settings;
  if (
    !Array.isArray(paramNames) ||
    !Array.isArray(genes) ||
    paramNames.length === 0 ||
    genes.length === 0 ||
    paramNames.length !== genes.length
  ) {
    deps.appendOutputLine(INVALID_GENETIC_CONFIG_TEXT, { variant: 'error' });
    return;
  }
  const random = seededRandom(settings.seed);
  let population: Chromosome[] = initialPopulation(Math.max(P, 0), genes, random);
  deps.appendOutputLine(`Genetic optimization: population ${P}, ${G} generation(s), fitness = ${metric}.`);
  deps.showTestResults();

  const summary = { fitnessMetric: metric, populationSize: P, generations: G };
  const scored: Scored[] = [];
  const share = resultPartSharing();
  let last: { fitness: number[]; outcomes: BacktestOutcome[] } | undefined;
  let stopped = false;
  const running = (progress: BacktestProgress): TestResultEntry => ({
    optimization: true,
    running: true,
    progress,
    geneticSummary: summary,
    ...(scored.length > 0 ? { partialRuns: rankedRuns(scored, metric) } : {}),
  });

  for (let g = 1; g <= G && !stopped; g += 1) {
    const fitness: number[] = [];
    const outcomes: BacktestOutcome[] = [];
    for (let i = 1; i <= P; i += 1) {
      if (deps.stop.requested) {
        deps.appendOutputLine(STOPPED_OUTPUT_TEXT);
        stopped = true;
        break;
      }
      const progress: BacktestProgress = {
        phase: 'genetic',
        generation: g,
        generations: G,
        individual: i,
        populationSize: P,
        totalSteps: P * G,
        currentStep: (g - 1) * P + i,
      };
      deps.setEntry(tabId, running(progress));
      deps.setBacktestProgress(progress);
      const decoded = decodeChromosome(population[i - 1]!, genes);
      const label = paramsLabel(decoded);
      deps.appendOutputLine(`\n── Gen ${g}/${G}, indiv ${i}/${P}: ${label} ──`);
      const inputs = geneticInputs(paramNames, genes, decoded);
      const payload = buildBacktestPayload({ ...submission.payloadBase, ...(inputs.length > 0 ? { inputs } : {}) });
      const outcome = await searchRun(payload, context, deps, share);
      if (outcome === 'aborted') {
        deps.appendOutputLine(STOPPED_OUTPUT_TEXT);
        stopped = true;
        break;
      }
      const score = runFitness(outcome, metric);
      fitness.push(score);
      outcomes.push(outcome);
      scored.push({ fitness: score, label: `G${g}·${label}`, outcome });
      deps.appendOutputLine(
        'error' in outcome
          ? `  fitness: (failed) — ${outcome.error}`
          : `  fitness (${metric}): ${isRealScore(score) ? String(score) : 'n/a'}`,
      );
      deps.setEntry(tabId, running(progress));
      deps.setBacktestProgress(progress);
    }
    if (stopped) break;
    last = { fitness, outcomes };
    if (g < G) population = nextGeneration(population, fitness, genes, elitism, crossoverRate, mutationRate, random);
  }

  if (stopped) {
    deps.showTestResults();
    if (scored.length === 0) {
      deps.appendOutputLine('Genetic optimization stopped before any run finished.');
      deps.setEntry(tabId, { error: STOPPED_BEFORE_ANY_RUN_TEXT });
    } else {
      deps.setEntry(tabId, {
        optimization: true,
        runs: rankedRuns(scored, metric),
        geneticSummary: { ...summary, stopped: true },
      });
      deps.appendOutputLine(`\nGenetic optimization stopped: ${scored.length} completed run(s) (sorted by fitness).`);
    }
    return;
  }
  if (last === undefined) {
    deps.appendOutputLine('Genetic optimization produced no scores.', { variant: 'error' });
    deps.setEntry(tabId, { error: 'Genetic optimization failed to evaluate population.' });
    deps.showTestResults();
    return;
  }
  const final = population.map((chromosome, i) => ({
    fitness: last.fitness[i]!,
    label: paramsLabel(decodeChromosome(chromosome, genes)),
    outcome: last.outcomes[i]!,
  }));
  deps.setEntry(tabId, { optimization: true, runs: rankedRuns(final, metric), geneticSummary: summary });
  deps.appendOutputLine(
    `\nGenetic optimization finished: ${final.length} individual(s) in final generation (sorted by fitness).`,
  );
}

/** The search a submission asks for. */
export async function runOptimization(
  kind: 'grid' | 'genetic',
  submission: BacktestSubmission,
  context: SubmissionContext,
  deps: BacktestFlowDeps,
): Promise<void> {
  if (kind === 'grid') await runGridOptimization(submission as GridSubmission, context, deps);
  else await runGeneticOptimization(submission as GeneticSubmission, context, deps);
}
