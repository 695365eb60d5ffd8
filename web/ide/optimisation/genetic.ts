// The seeded genetic search over a parameter grid: its settings check, the generator whose seed reproduces a
// whole search, the chromosome operators and the fitness of a backtest result. Every draw comes from the one
// generator in a fixed order, so the order of the calls below is part of the behaviour.
import type { ScriptInput } from '../../workspace';
import type { Gene } from './grid';
import { isObject } from '../../frame';

export type Chromosome = number[];
export type Random = () => number;

export const FAILED_FITNESS = -1e18;
/** Scores at or below this are failures or missing metrics, never real scores. */
const REAL_SCORE_FLOOR = -1e17;
export const MAX_GENETIC_RUNS = 400;
export const DEFAULT_FITNESS_METRIC = 'sharpe_ratio';

export const fitnessMetricOptions: readonly { id: string; label: string }[] = [
  { id: 'sharpe_ratio', label: 'Sharpe ratio' },
  { id: 'sortino_ratio', label: 'Sortino ratio' },
  { id: 'total_return', label: 'Total return' },
  { id: 'total_pnl', label: 'Total P/L ($)' },
  { id: 'profit_factor', label: 'Profit factor' },
  { id: 'calmar_ratio', label: 'Calmar ratio' },
];

/** A metric id of the list, else the default metric (a stored form may hold an unknown one). */
export const knownFitnessMetric = (id: unknown): string =>
  fitnessMetricOptions.some((option) => option.id === id) ? (id as string) : DEFAULT_FITNESS_METRIC;

export const isRealScore = (fitness: number) => fitness > REAL_SCORE_FLOOR;

export type SettingsCheck = { ok: true } | { ok: false; message: string };

/** The first broken rule of a genetic search's settings; the three counts are floored first. */
export function validateGeneticSettings(
  populationSize: unknown,
  generations: unknown,
  elitism: unknown,
  crossoverRate: unknown,
  mutationRate: unknown,
): SettingsCheck {
  const [population, rounds, elite] = [populationSize, generations, elitism].map((value) => Math.floor(Number(value)));
  const [crossover, mutation] = [crossoverRate, mutationRate].map(Number) as [number, number];
  const between = (value: number | undefined, low: number, high: number) =>
    value !== undefined && Number.isFinite(value) && value >= low && value <= high;
  if (!between(population, 4, 64)) return { ok: false, message: 'Population size must be between 4 and 64.' };
  if (!between(rounds, 1, 40)) return { ok: false, message: 'Generations must be between 1 and 40.' };
  if (!between(elite, 1, population! - 1)) {
    return { ok: false, message: 'Elitism must be at least 1 and less than population size.' };
  }
  if (!between(crossover, 0, 1)) return { ok: false, message: 'Crossover rate must be between 0 and 1.' };
  if (!between(mutation, 0, 1)) return { ok: false, message: 'Mutation rate must be between 0 and 1.' };
  const product = population! * rounds!;
  if (product > MAX_GENETIC_RUNS) {
    return { ok: false, message: `Population × generations (${product}) exceeds ${MAX_GENETIC_RUNS}. Reduce either value.` };
  }
  return { ok: true };
}

/** The 31-multiplier hash of a text's UTF-16 code units, as a signed 32-bit integer. */
export function seedHash(text: string): number {
  let state = 0;
  for (let i = 0; i < text.length; i += 1) state = (Math.imul(state, 31) + text.charCodeAt(i)) | 0;
  return state;
}

/** A Mulberry32 generator: a seed text reproduces its draws; an empty seed starts from the clock and chance. */
export function seededRandom(seed: unknown): Random {
  const text = typeof seed === 'string' ? seed.trim() : '';
  let state = text !== '' ? seedHash(text) : (Date.now() & 0xffffffff) ^ crypto.getRandomValues(new Uint32Array(1))[0]!;
  return () => {
    state = (state + 0x6d2b79f5) | 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const alleleIndex = (draw: number, alleles: number) => Math.floor(draw * alleles);

/** The first population: one chromosome after the other, one draw per gene in gene order. */
export function initialPopulation(size: number, genes: readonly Gene[], random: Random): Chromosome[] {
  return Array.from({ length: size }, () => genes.map((gene) => alleleIndex(random(), gene.alleles.length)));
}

/** A chromosome's values by gene name; entries out of range are held to the gene's alleles. */
export function decodeChromosome(chromosome: readonly unknown[], genes: readonly Gene[]): Record<string, string> {
  const values: Record<string, string> = {};
  genes.forEach((gene, i) => {
    const read = Number(chromosome[i]);
    const index = Math.min(Math.max(Number.isNaN(read) ? 0 : Math.floor(read), 0), gene.alleles.length - 1);
    values[gene.name] = gene.alleles[index] ?? '';
  });
  return values;
}

/** The inputs of a decoded chromosome, in the names' order, typed by the gene at the same position. */
export function geneticInputs(
  paramNames: readonly string[],
  genes: readonly Gene[],
  decoded: Readonly<Record<string, string>>,
): ScriptInput[] {
  return paramNames.map((name, i) => {
    const gene = genes[i];
    const type = gene !== undefined && gene.name === name ? (typeof gene.type === 'string' ? gene.type.trim() : '') : '';
    const value = Object.hasOwn(decoded, name) ? decoded[name] : undefined;
    return { name, type: type || 'str', value: typeof value === 'string' ? value.trim() : '' };
  });
}

/** A tournament of up to three uniform draws; a later draw wins only with a strictly higher fitness. */
export function tournamentSelect(population: readonly Chromosome[], fitness: readonly number[], random: Random): Chromosome {
  const draw = () => Math.floor(random() * population.length);
  const rounds = Math.max(2, Math.min(3, population.length));
  let winner = draw();
  for (let round = 1; round < rounds; round += 1) {
    const challenger = draw();
    if (fitness[challenger]! > fitness[winner]!) winner = challenger;
  }
  return [...population[winner]!];
}

/** A child taking each gene from either parent; past the crossover rate it is a copy of the first. */
export function uniformCrossover(
  first: readonly number[],
  second: readonly number[],
  genes: readonly Gene[],
  crossoverRate: number,
  random: Random,
): Chromosome {
  if (random() >= crossoverRate) return [...first];
  return genes.map((gene, i) => {
    if (gene.alleles.length <= 1) return 0;
    return random() < 0.5 ? first[i]! : second[i]!;
  });
}

/** Each varied gene jumps to a random allele (possibly its own) with the mutation rate. */
export function mutateChromosome(
  chromosome: readonly number[],
  genes: readonly Gene[],
  mutationRate: number,
  random: Random,
): Chromosome {
  return genes.map((gene, i) => {
    if (gene.alleles.length <= 1 || random() >= mutationRate) return chromosome[i]!;
    return alleleIndex(random(), gene.alleles.length);
  });
}

/** Indices by fitness, highest first; equal fitness keeps the earlier index first. */
export function rankByFitness(fitness: readonly number[]): number[] {
  return fitness.map((_, i) => i).sort((a, b) => fitness[b]! - fitness[a]! || a - b);
}

/** The elites in ranking order, then children of two tournaments, crossed over and mutated. */
export function nextGeneration(
  population: readonly Chromosome[],
  fitness: readonly number[],
  genes: readonly Gene[],
  elitism: number,
  crossoverRate: number,
  mutationRate: number,
  random: Random,
): Chromosome[] {
  const next = rankByFitness(fitness)
    .slice(0, Math.min(elitism, population.length))
    .map((index) => [...population[index]!]);
  while (next.length < population.length) {
    const first = tournamentSelect(population, fitness, random);
    const second = tournamentSelect(population, fitness, random);
    const child = uniformCrossover(first, second, genes, crossoverRate, random);
    next.push(mutateChromosome(child, genes, mutationRate, random));
  }
  return next;
}

const finite = (value: unknown): number | undefined =>
  typeof value === 'number' && Number.isFinite(value) ? value : undefined;

/** The metric a result scores, or undefined when the result does not hold it. */
export function fitnessValue(result: unknown, metricId: unknown): number | undefined {
  const metric = typeof metricId === 'string' ? metricId.trim() : '';
  if (!isObject(result) || metric === '') return undefined;
  const account = result.account;
  if (typeof account !== 'object' || account === null) return undefined;
  const { metrics, realized_pnl: pnl, starting_balance: balance } = account as Record<string, unknown>;
  const fromMetrics = isObject(metrics) ? finite(metrics[metric]) : undefined;
  if (metric === 'total_return') {
    if (fromMetrics !== undefined) return fromMetrics;
    const [realized, start] = [finite(pnl), finite(balance)];
    return realized !== undefined && start !== undefined && start > 0 ? realized / start : undefined;
  }
  if (metric === 'total_pnl') return finite(pnl);
  return fromMetrics;
}

/** A run's score: the metric of a success, else the failure fitness. */
export const runFitness = (outcome: { success: unknown } | { error: string }, metric: string): number =>
  ('success' in outcome ? fitnessValue(outcome.success, metric) : undefined) ?? FAILED_FITNESS;
