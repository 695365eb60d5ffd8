import { describe, expect, it } from 'vitest';
import {
  decodeChromosome,
  fitnessMetricOptions,
  fitnessValue,
  geneticInputs,
  initialPopulation,
  knownFitnessMetric,
  mutateChromosome,
  nextGeneration,
  runFitness,
  seededRandom,
  seedHash,
  tournamentSelect,
  uniformCrossover,
  validateGeneticSettings,
  FAILED_FITNESS,
  type Random,
} from './genetic';
import type { Gene } from './grid';

/** The generator written out in whole-number arithmetic modulo 2^32, step by step as described. */
function referenceDraws(seed: string, count: number): number[] {
  const M = 2n ** 32n;
  const u = (x: bigint) => ((x % M) + M) % M;
  let state = 0n;
  for (const unit of Array.from({ length: seed.length }, (_, i) => seed.charCodeAt(i)))
    state = u(state * 31n + BigInt(unit));
  const draws: number[] = [];
  for (let i = 0; i < count; i += 1) {
    state = u(state + 0x6d2b79f5n);
    let t = state;
    t = u((t ^ (t >> 15n)) * (t | 1n));
    t = u(t ^ (t + u((t ^ (t >> 7n)) * (t | 61n))));
    draws.push(Number(t ^ (t >> 14n)) / 2 ** 32);
  }
  return draws;
}

/** A generator that hands out a fixed list of draws and fails when asked for more. */
function scripted(draws: number[]): Random & { left(): number } {
  let next = 0;
  const random = (() => {
    if (next >= draws.length) throw new Error('no draw left');
    return draws[next++]!;
  }) as Random & { left(): number };
  random.left = () => draws.length - next;
  return random;
}

const genes: Gene[] = [
  { name: 'FAST', type: 'int', alleles: ['2', '4', '6', '8'] },
  { name: 'MODE', type: 'str', alleles: ['x'] },
  { name: 'ON', type: 'bool', alleles: ['true', 'false'] },
];

describe('genetic settings', () => {
  it.each<[string, unknown[], string | null]>([
    ['the defaults', [16, 10, 2, 0.65, 0.15], null],
    ['floored counts and text numbers', ['4.9', '1.2', '3.7', '0', '1'], null],
    ['a population of 3', [3, 10, 2, 0.5, 0.5], 'Population size must be between 4 and 64.'],
    ['a population of 65', [65, 1, 2, 0.5, 0.5], 'Population size must be between 4 and 64.'],
    ['a population that is no number', ['abc', 1, 2, 0.5, 0.5], 'Population size must be between 4 and 64.'],
    ['no generation', [8, 0, 2, 0.5, 0.5], 'Generations must be between 1 and 40.'],
    ['41 generations', [8, 41, 2, 0.5, 0.5], 'Generations must be between 1 and 40.'],
    ['elitism equal to the population', [8, 2, 8, 0.5, 0.5], 'Elitism must be at least 1 and less than population size.'],
    ['no elitism', [8, 2, 0, 0.5, 0.5], 'Elitism must be at least 1 and less than population size.'],
    ['a crossover rate above 1', [8, 2, 2, 1.01, 0.5], 'Crossover rate must be between 0 and 1.'],
    ['a negative mutation rate', [8, 2, 2, 0.5, -0.1], 'Mutation rate must be between 0 and 1.'],
    [
      'population 20 × 21 generations',
      [20, 21, 2, 0.5, 0.5],
      'Population × generations (420) exceeds 400. Reduce either value.',
    ],
    [
      'population 32 × 20 generations',
      [32, 20, 2, 0.5, 0.5],
      'Population × generations (640) exceeds 400. Reduce either value.',
    ],
    ['exactly 400 backtests', [20, 20, 2, 0.5, 0.5], null],
  ])('%s', (_, args, message) => {
    const [p, g, e, c, m] = args;
    expect(validateGeneticSettings(p, g, e, c, m)).toEqual(message === null ? { ok: true } : { ok: false, message });
  });
});

describe('seeded generator', () => {
  it('hashes the seed with the 31 multiplier', () => {
    expect(seedHash('abc')).toBe(96354);
    expect(seedHash('')).toBe(0);
    // Past 32 bits the state wraps.
    expect(seedHash('a long seed that wraps around')).toBe(
      Number(
        BigInt.asIntN(
          32,
          [...'a long seed that wraps around'].reduce((h, c) => h * 31n + BigInt(c.charCodeAt(0)), 0n),
        ),
      ),
    );
  });

  it.each(['abc', ' 42 ', 'ünïcødé', 'a long seed that wraps around'])(
    'draws as the step-by-step algorithm for %j',
    (seed) => {
      const random = seededRandom(seed);
      const draws = Array.from({ length: 50 }, random);
      expect(draws).toEqual(referenceDraws(seed.trim(), 50));
      expect(draws.every((draw) => draw >= 0 && draw < 1)).toBe(true);
    },
  );

  it('a seed reproduces its draws; another seed or none does not', () => {
    const take = (seed: string) => Array.from({ length: 20 }, seededRandom(seed));
    expect(take('seed-1')).toEqual(take('seed-1'));
    expect(take('seed-1')).not.toEqual(take('seed-2'));
    expect(take('')).not.toEqual(take(''));
  });
});

describe('chromosome operators', () => {
  it('the first population takes one draw per gene, one chromosome after the other', () => {
    const random = scripted([0.99, 0.5, 0.49, 0, 0.3, 0.5]);
    expect(initialPopulation(2, genes, random)).toEqual([
      [3, 0, 0],
      [0, 0, 1],
    ]);
    expect(random.left()).toBe(0);
  });

  it('decodes indices held to the alleles, and gives the inputs in the names order', () => {
    const decoded = decodeChromosome([9, 'x', -2], genes);
    expect(decoded).toEqual({ FAST: '8', MODE: 'x', ON: 'true' });
    expect(decodeChromosome([1.7, 0, '1'], genes)).toEqual({ FAST: '4', MODE: 'x', ON: 'false' });
    expect(geneticInputs(['FAST', 'OTHER', 'ON'], genes, decoded)).toEqual([
      { name: 'FAST', type: 'int', value: '8' },
      { name: 'OTHER', type: 'str', value: '' },
      { name: 'ON', type: 'bool', value: 'true' },
    ]);
    expect(geneticInputs(['ON', 'FAST'], genes, decoded)).toEqual([
      { name: 'ON', type: 'str', value: 'true' },
      { name: 'FAST', type: 'str', value: '8' },
    ]);
  });

  it.each<[string, number[], number[], number[], number]>([
    ['the highest of three draws', [0.1, 0.5, 0.9], [1, 5, 3], [1], 3],
    ['the earliest among equals', [0.9, 0.1, 0.5], [4, 4, 4], [2], 3],
    ['a later draw only when strictly higher', [0.5, 0.1, 0.9], [1, 7, 7], [1], 3],
    ['two draws for a population of two', [0.9, 0.1], [1, 2], [1], 2],
  ])('tournament: %s', (_, draws, fitness, winner, size) => {
    const population = fitness.slice(0, size).map((_, i) => [i, 0, 0]);
    const random = scripted(draws);
    const chosen = tournamentSelect(population, fitness.slice(0, size), random);
    expect(chosen).toEqual([winner[0], 0, 0]);
    expect(chosen).not.toBe(population[winner[0]!]);
    expect(random.left()).toBe(0);
  });

  it('crossover rate 0 copies the first parent after one draw', () => {
    const random = scripted([0]);
    const first = [1, 0, 1];
    const child = uniformCrossover(first, [3, 0, 0], genes, 0, random);
    expect(child).toEqual(first);
    expect(child).not.toBe(first);
    expect(random.left()).toBe(0);
  });

  it('crossover draws once per varied gene; a fixed gene takes index 0', () => {
    const random = scripted([0.1, 0.7, 0.2]);
    expect(uniformCrossover([1, 5, 1], [3, 5, 0], genes, 0.5, random)).toEqual([3, 0, 1]);
    expect(random.left()).toBe(0);
  });

  it('mutation rate 0 changes nothing; a mutation draws the new index', () => {
    const still = scripted([0.5, 0.5]);
    expect(mutateChromosome([2, 0, 1], genes, 0, still)).toEqual([2, 0, 1]);
    expect(still.left()).toBe(0);
    const moved = scripted([0.1, 0.8, 0.9]);
    expect(mutateChromosome([2, 0, 1], genes, 0.5, moved)).toEqual([3, 0, 1]);
    expect(moved.left()).toBe(0);
  });

  it('the next generation keeps the elites in ranking order, then breeds children from the one generator', () => {
    const population = [
      [0, 0, 0],
      [1, 0, 1],
      [2, 0, 0],
      [3, 0, 1],
    ];
    const fitness = [1, 3, 3, FAILED_FITNESS];
    // Child 1: tournaments pick 2 (draws 2, 0, 3) and 1 (draws 1, 0, 2: the equal 2 does not replace 1); no
    // crossover (.9 ≥ .5), a copy of the first; no mutation (.6, .9).
    // Child 2: tournaments pick 1 (draws 1, 0, 0) and 0 (draws 0, 0, 0); crossover (.2) takes FAST from the
    // second (.6) and ON from the first (.3); FAST mutates (.1) to index floor(.99 × 4) = 3; ON stays (.7).
    const random = scripted([
      0.5, 0.1, 0.9, 0.3, 0.0, 0.6, 0.9, 0.6, 0.9, 0.3, 0.0, 0.1, 0.0, 0.1, 0.05, 0.2, 0.6, 0.3, 0.1, 0.99, 0.7,
    ]);
    expect(nextGeneration(population, fitness, genes, 2, 0.5, 0.5, random)).toEqual([
      [1, 0, 1],
      [2, 0, 0],
      [2, 0, 0],
      [3, 0, 1],
    ]);
    expect(random.left()).toBe(0);
  });
});

describe('fitness', () => {
  const result = (account: unknown) => ({ account });
  it.each<[string, unknown, string, number | undefined]>([
    ['a metric', result({ metrics: { sharpe_ratio: 1.5 } }), 'sharpe_ratio', 1.5],
    ['a metric id with blanks', result({ metrics: { sortino_ratio: 2 } }), ' sortino_ratio ', 2],
    ['a missing metric', result({ metrics: {} }), 'sharpe_ratio', undefined],
    ['a metric that is no finite number', result({ metrics: { calmar_ratio: Infinity } }), 'calmar_ratio', undefined],
    ['metrics as a list', result({ metrics: [1] }), 'sharpe_ratio', undefined],
    [
      'total return from the metrics',
      result({ metrics: { total_return: 0.2 }, realized_pnl: 5, starting_balance: 10 }),
      'total_return',
      0.2,
    ],
    ['total return from the account', result({ realized_pnl: 5, starting_balance: 10 }), 'total_return', 0.5],
    ['total return without a balance', result({ realized_pnl: 5, starting_balance: 0 }), 'total_return', undefined],
    ['total P/L', result({ realized_pnl: -12.5, metrics: { total_pnl: 3 } }), 'total_pnl', -12.5],
    ['no account', { trades: [] }, 'sharpe_ratio', undefined],
    ['no result', null, 'sharpe_ratio', undefined],
    ['an empty metric id', result({ metrics: { sharpe_ratio: 1 } }), '  ', undefined],
  ])('%s', (_, value, metric, expected) => {
    expect(fitnessValue(value, metric)).toBe(expected);
  });

  it('a failed run or one without its metric scores −1e18', () => {
    expect(runFitness({ error: 'No backtest results were returned.' }, 'sharpe_ratio')).toBe(-1e18);
    expect(runFitness({ success: { account: {} } }, 'sharpe_ratio')).toBe(-1e18);
    expect(runFitness({ success: { account: { metrics: { sharpe_ratio: -3 } } } }, 'sharpe_ratio')).toBe(-3);
  });

  it('lists the six metrics; an unknown one falls back to the Sharpe ratio', () => {
    expect(fitnessMetricOptions.map((option) => option.id)).toEqual([
      'sharpe_ratio',
      'sortino_ratio',
      'total_return',
      'total_pnl',
      'profit_factor',
      'calmar_ratio',
    ]);
    expect(knownFitnessMetric('profit_factor')).toBe('profit_factor');
    expect(knownFitnessMetric('max_drawdown')).toBe('sharpe_ratio');
    expect(knownFitnessMetric(undefined)).toBe('sharpe_ratio');
  });
});
