// How every bench reports a figure: minimum, median and maximum of its runs and, where a goal names a limit or
// a target, the ratio of the compared one to it, so that a report is read against its goal in the same run.

/** Minimum, median (the upper one of an even count) and maximum; NaN for no values. */
export function spread(values: readonly number[]): { min: number; median: number; max: number } {
  const sorted = [...values].sort((a, b) => a - b);
  return {
    min: sorted[0] ?? Number.NaN,
    median: sorted[Math.floor(sorted.length / 2)] ?? Number.NaN,
    max: sorted.at(-1) ?? Number.NaN,
  };
}

export const median = (values: readonly number[]): number => spread(values).median;

export interface FigureOptions {
  /** Unit of the values and of the goal; `''` for a plain number such as a ratio. */
  unit?: string;
  /** Digits after the point (default 1). */
  digits?: number;
  /** The goal the compared figure is held against: a limit (at most) or a target (see `goal`). */
  limit?: number;
  /** How the goal is named: `limit` and `target` are upper bounds, `target ≥` a lower one. */
  goal?: 'limit' | 'target' | 'target ≥';
  /** Which figure the ratio compares (default the median). */
  compare?: 'min' | 'median' | 'max';
  /** Width the name is padded to, so that the figures of one report line up. */
  width?: number;
}

/** Minimum, median and maximum over `values`, and the ratio of the compared one to the goal when there is one. */
export function figures(values: readonly number[], options: FigureOptions = {}): string {
  const { unit = 'ms', digits = 1, limit, goal = 'limit', compare = 'median' } = options;
  const figure = spread(values);
  const show = (value: number) => (unit === '' ? value.toFixed(digits) : `${value.toFixed(digits)} ${unit}`);
  const text = `min ${show(figure.min)}  median ${show(figure.median)}  max ${show(figure.max)}`;
  if (limit === undefined) return text;
  const name = goal === 'target ≥' ? 'target' : goal;
  return `${text}  ${goal} ${unit === '' ? limit : `${limit} ${unit}`}  ${compare}/${name} ${(figure[compare] / limit).toFixed(3)}`;
}

/** One figure's line: its name, how many runs, and `figures`. */
export function figureLine(name: string, values: readonly number[], options: FigureOptions = {}): string {
  return `${`${name} (${values.length}):`.padEnd(options.width ?? 0)} ${figures(values, options)}`;
}

const COLUMN = 9;

/** The head of a table of figures: minimum, median and maximum in columns after names of `width`. */
export function tableHead(width: number, title = ''): string {
  return `${title.padEnd(width)} ${['min', 'median', 'max'].map((head) => head.padStart(COLUMN)).join(' ')}`;
}

/** One row of such a table. */
export function tableRow(label: string, values: readonly number[], width: number, digits = 1): string {
  const { min, median, max } = spread(values);
  return `${label.padEnd(width)} ${[min, median, max].map((value) => value.toFixed(digits).padStart(COLUMN)).join(' ')}`;
}
