import { describe, expect, it } from 'vitest';
import { buildBacktestPayload, type BacktestPayloadArgs } from '../backtest/backtestRequest';
import { buildOptimizationSubmission } from './submission';

const payloadBase: Omit<BacktestPayloadArgs, 'inputs'> = {
  source: 'b2',
  zvToken: 'session',
  symbols: ['msft'],
  timeframeUi: 'd',
  startDate: '2024-01-01',
  endDate: '2024-06-30',
  warmupBars: '45',
  account: { starting_balance: 50000 },
};

const populationRange = 'Population size must be between 4 and 64.';
const crossoverRange = 'Crossover rate must be between 0 and 1.';

const form = {
  inputParamsByName: {
    FAST: { type: 'int', value: '5', optStep: '5', optMax: '10' },
    SLOW: { type: 'float', value: '20', optStep: '10', optMax: '30' },
    NAME: { type: 'str', value: ' x ', optStep: '', optMax: '' },
  },
  optimizeMode: 'brute' as 'brute' | 'genetic',
  geneticPopulationSize: '16',
  geneticGenerations: '10',
  geneticElitism: '2',
  geneticCrossoverRate: '0.65',
  geneticMutationRate: '0.15',
  geneticFitnessMetric: 'sharpe_ratio',
  geneticSeed: '  s1 ',
};
const names = ['FAST', 'SLOW', 'NAME'];

describe('the dialog’s search submission', () => {
  it('brute force: one run per combination in combination order, each payload built from the base', () => {
    const built = buildOptimizationSubmission(form, names, payloadBase);
    expect(built.ok).toBe(true);
    if (!built.ok || built.submission.type !== 'optimization') throw new Error('no grid');
    const combos = [
      ['5', '20'],
      ['5', '30'],
      ['10', '20'],
      ['10', '30'],
    ];
    expect(built.submission.runs).toEqual(
      combos.map(([fast, slow]) => ({
        label: `FAST=${fast}, NAME=x, SLOW=${slow}`,
        payload: buildBacktestPayload({
          ...payloadBase,
          inputs: [
            { name: 'FAST', type: 'int', value: fast! },
            { name: 'SLOW', type: 'float', value: slow! },
            { name: 'NAME', type: 'str', value: 'x' },
          ],
        }),
      })),
    );
  });

  it('genetic: the base arguments and the settings read from the texts', () => {
    const built = buildOptimizationSubmission(
      { ...form, optimizeMode: 'genetic', geneticPopulationSize: ' 12 ', geneticCrossoverRate: '.5' },
      names,
      payloadBase,
    );
    expect(built).toEqual({
      ok: true,
      submission: {
        type: 'genetic_optimization',
        payloadBase,
        genetic: {
          paramNames: names,
          genes: [
            { name: 'FAST', type: 'int', alleles: ['5', '10'] },
            { name: 'SLOW', type: 'float', alleles: ['20', '30'] },
            { name: 'NAME', type: 'str', alleles: ['x'] },
          ],
          populationSize: 12,
          generations: 10,
          elitism: 2,
          crossoverRate: 0.5,
          mutationRate: 0.15,
          fitnessMetric: 'sharpe_ratio',
          seed: 's1',
        },
      },
    });
  });

  it.each<[string, Partial<typeof form>, string]>([
    ['a stored metric the list lacks', { optimizeMode: 'genetic', geneticFitnessMetric: 'max_drawdown' }, 'sharpe_ratio'],
    ['a listed metric', { optimizeMode: 'genetic', geneticFitnessMetric: 'calmar_ratio' }, 'calmar_ratio'],
  ])('genetic with %s', (_, over, metric) => {
    const built = buildOptimizationSubmission({ ...form, ...over }, names, payloadBase);
    expect(built.ok && built.submission.type === 'genetic_optimization' && built.submission.genetic.fitnessMetric).toBe(
      metric,
    );
  });

  it.each<[string, Partial<typeof form>, string]>([
    [
      'a grid too large',
      { inputParamsByName: { ...form.inputParamsByName, FAST: { type: 'int', value: '1', optStep: '1', optMax: '200' } } },
      'Too many combinations (400). Maximum is 256. Reduce ranges, steps, or fewer optimized parameters.',
    ],
    // A typed text is read whole, never cut to its leading number.
    ['a population typed "12 people"', { optimizeMode: 'genetic', geneticPopulationSize: '12 people' }, populationRange],
    ['a crossover rate typed "0,5"', { optimizeMode: 'genetic', geneticCrossoverRate: '0,5' }, crossoverRange],
    ['a crossover rate typed ".5x"', { optimizeMode: 'genetic', geneticCrossoverRate: '.5x' }, crossoverRange],
    ['generations left empty', { optimizeMode: 'genetic', geneticGenerations: '' }, 'Generations must be between 1 and 40.'],
    [
      'a genetic search of 20 × 21',
      { optimizeMode: 'genetic', geneticPopulationSize: '20', geneticGenerations: '21' },
      'Population × generations (420) exceeds 400. Reduce either value.',
    ],
    [
      'elitism equal to the population',
      { optimizeMode: 'genetic', geneticPopulationSize: '8', geneticElitism: '8' },
      'Elitism must be at least 1 and less than population size.',
    ],
    [
      'a rate that is no number',
      { optimizeMode: 'genetic', geneticMutationRate: 'high' },
      'Mutation rate must be between 0 and 1.',
    ],
    [
      'a missing step',
      {
        optimizeMode: 'genetic',
        inputParamsByName: { ...form.inputParamsByName, SLOW: { type: 'float', value: '1', optStep: '', optMax: '2' } },
      },
      'Step is required for "SLOW" when optimizing numeric parameters.',
    ],
  ])('refuses %s with its text', (_, over, message) => {
    expect(buildOptimizationSubmission({ ...form, ...over }, names, payloadBase)).toEqual({ ok: false, message });
  });
});
