// What the backtest dialog submits when its form asks for a parameter search: the brute-force runs, or the base
// payload with the genetic settings. Refusals carry the text the dialog shows under its search settings.
import {
  buildBacktestPayload,
  type BacktestForm,
  type BacktestPayloadArgs,
  type BacktestSubmission,
} from '../backtest/backtestRequest';
import { knownFitnessMetric, validateGeneticSettings } from './genetic';
import { buildBruteForceRuns, buildGeneticGenes } from './grid';

export type OptimizationSubmission = Extract<BacktestSubmission, { type: 'optimization' | 'genetic_optimization' }>;

type SearchForm = Pick<
  BacktestForm,
  | 'inputParamsByName'
  | 'optimizeMode'
  | 'geneticPopulationSize'
  | 'geneticGenerations'
  | 'geneticElitism'
  | 'geneticCrossoverRate'
  | 'geneticMutationRate'
  | 'geneticFitnessMetric'
  | 'geneticSeed'
>;

const leadingWhole = (text: unknown) => parseInt(String(text ?? ''), 10);
const leadingDecimal = (text: unknown) => parseFloat(String(text ?? ''));

/** The search a form asks for, over the script's parameter names and the dialog's base arguments. */
export function buildOptimizationSubmission(
  form: SearchForm,
  paramNames: readonly string[],
  payloadBase: Omit<BacktestPayloadArgs, 'inputs'>,
): { ok: true; submission: OptimizationSubmission } | { ok: false; message: string } {
  if (form.optimizeMode === 'genetic') {
    const genes = buildGeneticGenes(paramNames, form.inputParamsByName);
    if (!genes.ok) return genes;
    const numbers = {
      populationSize: leadingWhole(form.geneticPopulationSize),
      generations: leadingWhole(form.geneticGenerations),
      elitism: leadingWhole(form.geneticElitism),
      crossoverRate: leadingDecimal(form.geneticCrossoverRate),
      mutationRate: leadingDecimal(form.geneticMutationRate),
    };
    const check = validateGeneticSettings(
      numbers.populationSize,
      numbers.generations,
      numbers.elitism,
      numbers.crossoverRate,
      numbers.mutationRate,
    );
    if (!check.ok) return check;
    return {
      ok: true,
      submission: {
        type: 'genetic_optimization',
        payloadBase,
        genetic: {
          paramNames: [...paramNames],
          genes: genes.genes,
          ...numbers,
          fitnessMetric: knownFitnessMetric(form.geneticFitnessMetric),
          seed: typeof form.geneticSeed === 'string' ? form.geneticSeed.trim() : '',
        },
      },
    };
  }
  const runs = buildBruteForceRuns({
    paramNames,
    inputParamsByName: form.inputParamsByName,
    buildPayload: (inputs) => buildBacktestPayload({ ...payloadBase, ...(inputs.length > 0 ? { inputs } : {}) }),
  });
  if (!runs.ok) return runs;
  return { ok: true, submission: { type: 'optimization', runs: runs.runs } };
}
