// The value grid of a parameter search: the values each script parameter takes, the brute-force combinations
// and the genes of a genetic search. Values are texts throughout, as the engine receives them.
import { withoutThousandsCommas } from '../../frame';
import type { GeneticGene } from '../backtest/backtestRequest';
import type { ScriptInput, ScriptParamSetting } from '../../workspace';

export const MAX_BRUTE_FORCE_RUNS = 256;
export const MAX_RANGE_VALUES = 1_000_000;
const TOLERANCE = 1e-9;

export const INVALID_NUMBERS_TEXT = 'Start, step, and max must be valid numbers.';
export const ZERO_STEP_TEXT = 'Step must not be zero.';
export const NO_GRID_POINTS_TEXT =
  'No grid points: check that max is reachable from the start value using the step (e.g. start ≤ max when step > 0).';
export const INVALID_RANGE_TEXT = 'Invalid optimization range.';
export const INVALID_PARAMETER_RANGE_TEXT = 'Invalid parameter range.';
export const NO_VARIED_GENE_TEXT =
  'Genetic search needs at least one parameter with more than one value (widen a numeric grid or include a bool).';

export const tooManyCombinationsText = (count: number | bigint) =>
  `Too many combinations (${count}). Maximum is ${MAX_BRUTE_FORCE_RUNS}. Reduce ranges, steps, or fewer optimized parameters.`;

export type GridResult<T> = { ok: true } & T;
export type GridFailure = { ok: false; message: string };

/** A list of values not written yet: its length is known first, so a grid too large is refused cheaply. */
interface LazyValues {
  count: number;
  at(index: number): string;
}

export type NumericKind = 'integer' | 'decimal';

const PARAM_KINDS: Record<string, 'text' | 'bool' | NumericKind> = {
  str: 'text',
  string: 'text',
  bool: 'bool',
  boolean: 'bool',
  int: 'integer',
  integer: 'integer',
  float: 'decimal',
  double: 'decimal',
  number: 'decimal',
};

const trimmed = (value: unknown): string => (typeof value === 'string' ? value.trim() : '');

/** The kind of a setting's type: compared trimmed and in lower case; a missing type is text. */
export function parameterKind(type: unknown): 'text' | 'bool' | NumericKind {
  const key = trimmed(type).toLowerCase() || 'str';
  return Object.hasOwn(PARAM_KINDS, key) ? PARAM_KINDS[key]! : 'text';
}

/** The type an input carries: the setting's own, trimmed, in its letter case; "str" when empty. */
export const inputType = (type: unknown): string => trimmed(type) || 'str';

// A comma that does not group thousands makes the text no number (empty), never a digit run ("0,5" is not 5).
const bare = (text: unknown) => (typeof text === 'string' ? (withoutThousandsCommas(text.trim()) ?? '') : '');

function integerRange(start: string, step: string, max: string): LazyValues | GridFailure {
  const numbers = [start, step, max].map(bare);
  if (!numbers.every((text) => /^-?\d+$/.test(text))) return { ok: false, message: INVALID_NUMBERS_TEXT };
  const [first, by, last] = numbers.map((text) => BigInt(text)) as [bigint, bigint, bigint];
  if (by === 0n) return { ok: false, message: ZERO_STEP_TEXT };
  const span = last - first;
  // The values first, first + by, ... that stay on the start's side of max.
  const whole = (by > 0n && span < 0n) || (by < 0n && span > 0n) ? 0n : span / by + 1n;
  const count = whole > BigInt(MAX_RANGE_VALUES) ? MAX_RANGE_VALUES : Number(whole);
  return { count, at: (index) => String(first + BigInt(index) * by) };
}

function decimalRange(start: string, step: string, max: string): LazyValues | GridFailure {
  const texts = [start, step, max].map(bare);
  const numbers = texts.map((text) => (text === '' ? NaN : Number(text)));
  if (!numbers.every(Number.isFinite)) return { ok: false, message: INVALID_NUMBERS_TEXT };
  const [first, by, last] = numbers as [number, number, number];
  if (by === 0) return { ok: false, message: ZERO_STEP_TEXT };
  // Each value comes from its index, never accumulated; the test is the same one generation makes.
  const value = (k: number) => first + k * by;
  const within = (k: number) => (by > 0 ? value(k) <= last + TOLERANCE : value(k) >= last - TOLERANCE);
  const outside = by > 0 ? last < first - TOLERANCE : last > first + TOLERANCE;
  let count = 0;
  if (!outside) {
    // The estimate from the quotient is off by at most a few ulps: the test moves it to the exact end.
    let k = Math.min(MAX_RANGE_VALUES - 1, Math.max(0, Math.floor((last - first) / by)));
    while (k + 1 < MAX_RANGE_VALUES && within(k + 1)) k += 1;
    while (k >= 0 && !within(k)) k -= 1;
    count = k + 1;
  }
  return { count, at: (index) => String(value(index)) };
}

function rangeOf(kind: NumericKind, start: unknown, step: unknown, max: unknown): LazyValues | GridFailure {
  return kind === 'integer'
    ? integerRange(String(start), String(step), String(max))
    : decimalRange(String(start), String(step), String(max));
}

const materialise = (values: LazyValues): string[] => Array.from({ length: values.count }, (_, i) => values.at(i));

/**
 * The values of a numeric range from start by step up to max: commas dropped, integers in base 10, decimals
 * within 1e-9 of max and written as their shortest text; at most 1,000,000 values.
 */
export function numericGridValues(
  kind: NumericKind,
  start: unknown,
  step: unknown,
  max: unknown,
): GridResult<{ values: string[] }> | GridFailure {
  const range = rangeOf(kind, start, step, max);
  if ('ok' in range) return range;
  if (range.count === 0) return { ok: false, message: NO_GRID_POINTS_TEXT };
  return { ok: true, values: materialise(range) };
}

function lazyParameterValues(name: string, setting: ScriptParamSetting | undefined): LazyValues | GridFailure {
  const kind = parameterKind(setting?.type);
  if (kind === 'bool') return { count: 2, at: (index) => (index === 0 ? 'true' : 'false') };
  if (kind === 'text') {
    const value = trimmed(setting?.value);
    return { count: 1, at: () => value };
  }
  const [step, max, start] = [trimmed(setting?.optStep), trimmed(setting?.optMax), trimmed(setting?.value)];
  if (step === '') {
    return { ok: false, message: `Step is required for "${name}" when optimizing numeric parameters.` };
  }
  if (max === '') return { ok: false, message: `Max is required for "${name}" when optimizing numeric parameters.` };
  if (start === '') return { ok: false, message: `Start value is required for "${name}".` };
  const range = rangeOf(kind, start, step, max);
  if (!('ok' in range) && range.count === 0) return { ok: false, message: NO_GRID_POINTS_TEXT };
  return range;
}

/** The values one parameter takes in a search: its fixed text, true and false, or its numeric range. */
export function parameterGridValues(
  name: string,
  setting: ScriptParamSetting | undefined,
): GridResult<{ values: string[] }> | GridFailure {
  const values = lazyParameterValues(name, setting);
  if ('ok' in values) return values;
  return { ok: true, values: materialise(values) };
}

/** A parameter set's label: name=value with the names in code-unit order, joined by ", ". */
export function paramsLabel(values: Readonly<Record<string, string>>): string {
  return Object.keys(values)
    .sort()
    .map((name) => `${name}=${values[name]}`)
    .join(', ');
}

function failureOf(values: GridFailure, fallback: string): GridFailure {
  return { ok: false, message: values.message || fallback };
}

export interface BruteForceRun<P> {
  label: string;
  payload: P;
}

export interface BruteForceArgs<P> {
  paramNames: readonly string[];
  inputParamsByName: Readonly<Record<string, ScriptParamSetting>>;
  buildPayload(inputs: ScriptInput[]): P;
}

/**
 * Every combination of the parameters' values, the first name varying slowest; refused past 256 before a
 * value is written. buildPayload is called once per combination, in that order.
 */
export function buildBruteForceRuns<P>(args: BruteForceArgs<P>): GridResult<{ runs: BruteForceRun<P>[] }> | GridFailure {
  const { paramNames, inputParamsByName } = args;
  const setting = (name: string) => (Object.hasOwn(inputParamsByName, name) ? inputParamsByName[name] : undefined);
  const lists: LazyValues[] = [];
  for (const name of paramNames) {
    const values = lazyParameterValues(name, setting(name));
    if ('ok' in values) return failureOf(values, INVALID_RANGE_TEXT);
    lists.push(values);
  }
  const count = lists.reduce((product, values) => product * BigInt(values.count), 1n);
  if (count > BigInt(MAX_BRUTE_FORCE_RUNS)) return { ok: false, message: tooManyCombinationsText(count) };
  const written = lists.map(materialise);
  const runs: BruteForceRun<P>[] = [];
  for (let index = 0; index < Number(count); index += 1) {
    // The index read in mixed radix, the last name's digit lowest.
    const chosen: string[] = new Array<string>(paramNames.length);
    let rest = index;
    for (let p = paramNames.length - 1; p >= 0; p -= 1) {
      const values = written[p]!;
      chosen[p] = values[rest % values.length]!;
      rest = Math.floor(rest / values.length);
    }
    const byName: Record<string, string> = {};
    const inputs = paramNames.map((name, p) => {
      const value = (chosen[p] ?? trimmed(setting(name)?.value)).trim();
      byName[name] = value;
      return { name, type: inputType(setting(name)?.type), value };
    });
    runs.push({ label: paramsLabel(byName), payload: args.buildPayload(inputs) });
  }
  return { ok: true, runs };
}

/** One parameter of a genetic search: its allowed values; a single allele makes it fixed. */
export type Gene = GeneticGene;

/** The genes of the parameters, in the names' order; at least one must have a choice to make. */
export function buildGeneticGenes(
  paramNames: readonly string[],
  inputParamsByName: Readonly<Record<string, ScriptParamSetting>>,
): GridResult<{ genes: Gene[] }> | GridFailure {
  const genes: Gene[] = [];
  for (const name of paramNames) {
    const setting = Object.hasOwn(inputParamsByName, name) ? inputParamsByName[name] : undefined;
    const values = parameterGridValues(name, setting);
    if (!values.ok) return failureOf(values, INVALID_PARAMETER_RANGE_TEXT);
    genes.push({ name, type: inputType(setting?.type), alleles: values.values });
  }
  if (!genes.some((gene) => gene.alleles.length > 1)) return { ok: false, message: NO_VARIED_GENE_TEXT };
  return { ok: true, genes };
}
