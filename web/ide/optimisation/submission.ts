// What the backtest dialog submits when its form asks for a parameter search: the brute-force runs, or the base
// payload with the genetic settings. Refusals carry the text the dialog shows under its search settings.
import {
  buildBacktestPayload,
  readFormNumber,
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

// Each setting is read as a whole text, so "12abc" or "0,5" is out of range rather than cut to 12 or read as 0.
// The counts drop their fraction.
const wholeNumber = (text: unknown) => Math.trunc(readFormNumber(text) ?? Number.NaN);
const decimalNumber = (text: unknown) => readFormNumber(text) ?? Number.NaN;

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
      populationSize: wholeNumber(form.geneticPopulationSize),
      generations: wholeNumber(form.geneticGenerations),
      elitism: wholeNumber(form.geneticElitism),
      crossoverRate: decimalNumber(form.geneticCrossoverRate),
      mutationRate: decimalNumber(form.geneticMutationRate),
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
