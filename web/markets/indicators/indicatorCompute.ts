// The indicator formulas. The page thread and the worker both run this module, so a result never depends on
// the path taken. Windowed sums run in linear time: a running sum that starts again from a fresh sum of the
// window (oldest to newest) every p-th window, so its rounding is bounded by one window's additions rather than
// drifting with the history's length. Rolling extremes keep a monotonic queue of candidate indices.

export interface IndicatorInputBar {
  time: number;
  o: number;
  h: number;
  l: number;
  c: number;
  v: number;
}

/** The bars as columns, one typed array per field: what the formulas read. */
export interface BarColumns {
  time: Float64Array;
  o: Float64Array;
  h: Float64Array;
  l: Float64Array;
  c: Float64Array;
  v: Float64Array;
}

export const BAR_COLUMN_NAMES = ['time', 'o', 'h', 'l', 'c', 'v'] as const;

/** The columns of the bars from `from` on. */
export function barColumns(bars: readonly IndicatorInputBar[], from = 0): BarColumns {
  const count = Math.max(0, bars.length - from);
  const columns = {} as BarColumns;
  for (const name of BAR_COLUMN_NAMES) {
    const column = new Float64Array(count);
    for (let i = 0; i < count; i += 1) column[i] = bars[from + i]![name];
    columns[name] = column;
  }
  return columns;
}

/** Views of the columns' bars [from, to), sharing their memory. */
export function columnsBetween(columns: BarColumns, from: number, to: number): BarColumns {
  const views = {} as BarColumns;
  for (const name of BAR_COLUMN_NAMES) views[name] = columns[name].subarray(from, to);
  return views;
}

export interface IndicatorPoint {
  time: number;
  value: number;
  color?: string;
}

export type IndicatorResult = Record<string, IndicatorPoint[]>;
export type IndicatorParamMap = Readonly<Record<string, unknown>>;

export const HISTOGRAM_UP_COLOR = 'rgba(40, 200, 64, 0.65)';
export const HISTOGRAM_DOWN_COLOR = 'rgba(239, 68, 68, 0.65)';

type Series = Float64Array;

function undefinedSeries(n: number): Series {
  return new Float64Array(n).fill(Number.NaN);
}

export function priceFromSource(bar: IndicatorInputBar, name: string): number {
  switch (name) {
    case 'open':
      return bar.o;
    case 'high':
      return bar.h;
    case 'low':
      return bar.l;
    case 'hl2':
      return (bar.h + bar.l) / 2;
    case 'hlc3':
      return (bar.h + bar.l + bar.c) / 3;
    case 'ohlc4':
      return (bar.o + bar.h + bar.l + bar.c) / 4;
    default:
      return bar.c;
  }
}

function clampParsed(parsed: number, min: number, max: number, fallback: number): number {
  if (!Number.isFinite(parsed)) return fallback;
  return Math.min(max, Math.max(min, parsed));
}

/** Parses the value's text form as a base-10 integer (12.7 gives 12); unparsable gives the default. */
export function clampIntParam(value: unknown, min: number, max: number, fallback: number): number {
  return clampParsed(Number.parseInt(String(value), 10), min, max, fallback);
}

export function clampFloatParam(value: unknown, min: number, max: number, fallback: number): number {
  return clampParsed(Number.parseFloat(String(value)), min, max, fallback);
}

function finiteCount(values: ArrayLike<number>): number {
  let count = 0;
  for (let i = 0; i < values.length; i += 1) if (Number.isFinite(values[i]!)) count += 1;
  return count;
}

// The lists are sized once: a series of 100,000 points is most of an indicator's cost.
export function toSeriesPoints(bars: readonly IndicatorInputBar[], values: ArrayLike<number>): IndicatorPoint[] {
  const points = new Array<IndicatorPoint>(finiteCount(values));
  let k = 0;
  for (let i = 0; i < values.length; i += 1) {
    const value = values[i]!;
    if (Number.isFinite(value)) points[k++] = { time: bars[i]!.time, value };
  }
  return points;
}

/** Sum of x[from..to], oldest first; undefined when a member is not finite. */
function windowSum(x: ArrayLike<number>, from: number, to: number): number {
  let sum = 0;
  for (let j = from; j <= to; j += 1) {
    const value = x[j]!;
    if (!Number.isFinite(value)) return Number.NaN;
    sum += value;
  }
  return sum;
}

const finiteOrZero = (value: number): number => (Number.isFinite(value) ? value : 0);

/**
 * The sum of every window of p values ending at i (undefined before p - 1 and where a member is not finite).
 * Non-finite members count as 0 in the running sum and mark their windows undefined.
 */
function windowSums(x: ArrayLike<number>, p: number): Series {
  const n = x.length;
  const out = undefinedSeries(n);
  let sum = 0;
  let lastBad = -1;
  for (let i = 0; i < n; i += 1) {
    const value = x[i]!;
    if (!Number.isFinite(value)) lastBad = i;
    const from = i - p + 1;
    if (from < 0) {
      sum += finiteOrZero(value);
      continue;
    }
    if (from % p === 0) {
      sum = 0;
      for (let j = from; j <= i; j += 1) sum += finiteOrZero(x[j]!);
    } else {
      sum += finiteOrZero(value) - finiteOrZero(x[from - 1]!);
    }
    if (lastBad < from) out[i] = sum;
  }
  return out;
}

/** Mean deviation of the CCI, relative to the mean price, below which the window counts as flat. */
const cciFlatTolerance = 1e-10;

export function smaSeries(x: ArrayLike<number>, p: number): Series {
  const out = windowSums(x, p);
  for (let i = p - 1; i < out.length; i += 1) out[i] = out[i]! / p;
  return out;
}

export function emaSeries(x: ArrayLike<number>, p: number): Series {
  const out = undefinedSeries(x.length);
  if (x.length < p) return out;
  const a = 2 / (p + 1);
  let sum = 0;
  for (let j = 0; j < p; j += 1) sum += x[j]!;
  out[p - 1] = sum / p;
  for (let i = p; i < x.length; i += 1) out[i] = x[i]! * a + out[i - 1]! * (1 - a);
  return out;
}

/**
 * The weighted sum (weights 1 for the oldest to p for the newest) moves on by adding p times the new value
 * and taking away the previous window's plain sum; both start again from fresh sums every p-th window.
 * Windows with a non-finite member are undefined.
 */
export function wmaSeries(x: ArrayLike<number>, p: number): Series {
  const n = x.length;
  const out = undefinedSeries(n);
  const weights = (p * (p + 1)) / 2;
  let weighted = 0;
  let sum = 0;
  let lastBad = -1;
  for (let i = 0; i < n; i += 1) {
    const value = x[i]!;
    if (!Number.isFinite(value)) lastBad = i;
    const from = i - p + 1;
    if (from < 0) continue;
    if (from % p === 0) {
      weighted = 0;
      sum = 0;
      for (let k = 1; k <= p; k += 1) {
        const member = finiteOrZero(x[from + k - 1]!);
        weighted += k * member;
        sum += member;
      }
    } else {
      const leaving = finiteOrZero(x[from - 1]!);
      const entering = finiteOrZero(value);
      weighted += p * entering - sum;
      sum += entering - leaving;
    }
    if (lastBad < from) out[i] = weighted / weights;
  }
  return out;
}

export function wilderSmooth(x: ArrayLike<number>, p: number): Series {
  const out = undefinedSeries(x.length);
  if (x.length < p) return out;
  let sum = 0;
  for (let j = 0; j < p; j += 1) sum += x[j]!;
  out[p - 1] = sum / p;
  for (let i = p; i < x.length; i += 1) out[i] = (out[i - 1]! * (p - 1) + x[i]!) / p;
  return out;
}

/** Seeded at the first whole finite window; every value after the first undefined one stays undefined. */
export function wilderSmoothFromFirstFullWindow(x: ArrayLike<number>, p: number): Series {
  const out = undefinedSeries(x.length);
  let seed = -1;
  let lastBad = -1;
  for (let i = 0; i < x.length; i += 1) {
    if (!Number.isFinite(x[i]!)) lastBad = i;
    if (i < p - 1 || lastBad > i - p) continue;
    const sum = windowSum(x, i - p + 1, i);
    if (Number.isFinite(sum)) {
      out[i] = sum / p;
      seed = i;
      break;
    }
  }
  if (seed < 0) return out;
  for (let j = seed + 1; j < x.length; j += 1) {
    const value = x[j]!;
    const previous = out[j - 1]!;
    out[j] = Number.isFinite(value) && Number.isFinite(previous) ? (previous * (p - 1) + value) / p : Number.NaN;
  }
  return out;
}

/** The mean of every whole finite window; undefined wherever a member of the window is not. */
export function smaOfFullWindow(x: ArrayLike<number>, p: number): Series {
  return smaSeries(x, p);
}

/**
 * The largest (or smallest) of every window of p values ending at i; undefined before p - 1 and where a member
 * is not a number. The queue holds the window's indices whose values are still candidates, best first.
 */
function rollingExtreme(x: ArrayLike<number>, p: number, largest: boolean): Series {
  const n = x.length;
  const out = undefinedSeries(n);
  let capacity = 1;
  while (capacity < p) capacity *= 2;
  const mask = capacity - 1;
  const queue = new Int32Array(capacity);
  let head = 0;
  let tail = 0;
  let lastNaN = -1;
  for (let i = 0; i < n; i += 1) {
    const value = x[i]!;
    if (Number.isNaN(value)) {
      lastNaN = i;
    } else {
      while (tail > head) {
        const last = x[queue[(tail - 1) & mask]!]!;
        if (largest ? last > value : last < value) break;
        tail -= 1;
      }
      queue[tail & mask] = i;
      tail += 1;
    }
    const from = i - p + 1;
    while (tail > head && queue[head & mask]! < from) head += 1;
    if (from >= 0 && lastNaN < from) out[i] = x[queue[head & mask]!]!;
  }
  return out;
}

export function rollingMax(x: ArrayLike<number>, p: number): Series {
  return rollingExtreme(x, p, true);
}

export function rollingMin(x: ArrayLike<number>, p: number): Series {
  return rollingExtreme(x, p, false);
}

function trueRangeOf(high: number, low: number, previousClose?: number): number {
  const range = high - low;
  if (previousClose === undefined || !Number.isFinite(previousClose)) return range;
  return Math.max(range, Math.abs(high - previousClose), Math.abs(low - previousClose));
}

export function trueRange(bar: IndicatorInputBar, previousClose?: number): number {
  return trueRangeOf(bar.h, bar.l, previousClose);
}

function trueRanges({ h, l, c }: BarColumns): Series {
  const out = new Float64Array(h.length);
  for (let i = 0; i < h.length; i += 1) out[i] = trueRangeOf(h[i]!, l[i]!, i > 0 ? c[i - 1]! : undefined);
  return out;
}

/** The price the source names at every bar; a plain field is the column itself, which no formula changes. */
function sourceSeries(bars: BarColumns, params: IndicatorParamMap, fallback: string): Series {
  const value = params.source;
  const name = value === undefined || value === null ? fallback : String(value);
  const { o, h, l, c } = bars;
  const n = c.length;
  const out = new Float64Array(n);
  switch (name) {
    case 'open':
      return o;
    case 'high':
      return h;
    case 'low':
      return l;
    case 'hl2':
      for (let i = 0; i < n; i += 1) out[i] = (h[i]! + l[i]!) / 2;
      return out;
    case 'hlc3':
      for (let i = 0; i < n; i += 1) out[i] = (h[i]! + l[i]! + c[i]!) / 3;
      return out;
    case 'ohlc4':
      for (let i = 0; i < n; i += 1) out[i] = (o[i]! + h[i]! + l[i]! + c[i]!) / 4;
      return out;
    default:
      return c;
  }
}

function highestHighLowestLow(bars: BarColumns, p: number): [Series, Series] {
  return [rollingMax(bars.h, p), rollingMin(bars.l, p)];
}

type Formula = (bars: BarColumns, params: IndicatorParamMap) => Record<string, Series>;

function period(params: IndicatorParamMap, min: number, max: number, fallback: number): number {
  return clampIntParam(params.period, min, max, fallback);
}

const FORMULAS: Readonly<Record<string, Formula>> = {
  sma: (bars, params) => ({ sma: smaSeries(sourceSeries(bars, params, 'close'), period(params, 1, 500, 20)) }),
  ema: (bars, params) => ({ ema: emaSeries(sourceSeries(bars, params, 'close'), period(params, 1, 500, 20)) }),
  wma: (bars, params) => ({ wma: wmaSeries(sourceSeries(bars, params, 'close'), period(params, 1, 500, 20)) }),
  bollinger: (bars, params) => {
    const p = period(params, 1, 500, 20);
    const mult = clampFloatParam(params.mult, 0.1, 10, 2);
    const x = sourceSeries(bars, params, 'close');
    const middle = smaSeries(x, p);
    const upper = undefinedSeries(x.length);
    const lower = undefinedSeries(x.length);
    for (let i = p - 1; i < x.length; i += 1) {
      const m = middle[i]!;
      if (!Number.isFinite(m)) continue;
      let squares = 0;
      for (let j = i - p + 1; j <= i; j += 1) squares += (x[j]! - m) * (x[j]! - m);
      const sd = Math.sqrt(squares / p);
      upper[i] = m + mult * sd;
      lower[i] = m - mult * sd;
    }
    return { upper, middle, lower };
  },
  rsi: (bars, params) => {
    const p = period(params, 2, 100, 14);
    const x = sourceSeries(bars, params, 'close');
    const gain = new Float64Array(x.length);
    const loss = new Float64Array(x.length);
    for (let i = 1; i < x.length; i += 1) {
      const d = x[i]! - x[i - 1]!;
      gain[i] = d > 0 ? d : 0;
      loss[i] = d < 0 ? -d : 0;
    }
    const g = wilderSmooth(gain, p);
    const l = wilderSmooth(loss, p);
    const rsi = undefinedSeries(x.length);
    for (let i = 0; i < x.length; i += 1) {
      if (!Number.isFinite(g[i]!) || !Number.isFinite(l[i]!)) continue;
      rsi[i] = l[i] === 0 ? 100 : 100 - 100 / (1 + g[i]! / l[i]!);
    }
    return { rsi };
  },
  macd: (bars, params) => {
    const fast = clampIntParam(params.fast, 1, 200, 12);
    const slow = clampIntParam(params.slow, 1, 200, 26);
    const g = clampIntParam(params.signal, 1, 100, 9);
    const x = sourceSeries(bars, params, 'close');
    const n = x.length;
    // The fast line's list becomes the MACD line in place.
    const macd = emaSeries(x, fast);
    const s = emaSeries(x, slow);
    for (let i = 0; i < n; i += 1) macd[i] = macd[i]! - s[i]!;
    const signal = undefinedSeries(n);
    let m0 = 0;
    while (m0 < n && Number.isNaN(macd[m0]!)) m0 += 1;
    if (m0 < n && m0 + g - 1 < n) {
      const sum = windowSum(macd, m0, m0 + g - 1);
      if (Number.isFinite(sum)) {
        const b = 2 / (g + 1);
        signal[m0 + g - 1] = sum / g;
        for (let i = m0 + g; i < n; i += 1) {
          if (!Number.isNaN(macd[i]!)) signal[i] = macd[i]! * b + signal[i - 1]! * (1 - b);
        }
      }
    }
    // The slow line's list is not needed any more: it holds the histogram.
    const histogram = s;
    for (let i = 0; i < n; i += 1) histogram[i] = macd[i]! - signal[i]!;
    return { macd, signal, histogram };
  },
  stochastic: (bars, params) => {
    const kPeriod = clampIntParam(params.kPeriod, 1, 100, 14);
    const kSmooth = clampIntParam(params.kSmooth, 1, 50, 1);
    const dPeriod = clampIntParam(params.dPeriod, 1, 50, 3);
    const { c } = bars;
    const n = c.length;
    const [hh, ll] = highestHighLowestLow(bars, kPeriod);
    const raw = undefinedSeries(n);
    for (let i = kPeriod - 1; i < n; i += 1) {
      raw[i] = hh[i] === ll[i] ? 50 : (100 * (c[i]! - ll[i]!)) / (hh[i]! - ll[i]!);
    }
    const k = kSmooth === 1 ? raw : smaOfFullWindow(raw, kSmooth);
    return { k, d: smaOfFullWindow(k, dPeriod) };
  },
  atr: (bars, params) => ({ atr: wilderSmooth(trueRanges(bars), period(params, 1, 200, 14)) }),
  obv: ({ c, v }) => {
    const obv = new Float64Array(c.length);
    for (let i = 1; i < c.length; i += 1) {
      const change = c[i]! - c[i - 1]!;
      obv[i] = change > 0 ? obv[i - 1]! + v[i]! : change < 0 ? obv[i - 1]! - v[i]! : obv[i - 1]!;
    }
    return { obv };
  },
  vwap: (bars, params) => {
    const price = sourceSeries(bars, params, 'hlc3');
    const { v } = bars;
    const vwap = undefinedSeries(v.length);
    let pv = 0;
    let volume = 0;
    for (let i = 0; i < v.length; i += 1) {
      pv += price[i]! * v[i]!;
      volume += v[i]!;
      if (volume > 0) vwap[i] = pv / volume;
    }
    return { vwap };
  },
  donchian: (bars, params) => {
    const p = period(params, 1, 500, 20);
    const [upper, lower] = highestHighLowestLow(bars, p);
    const middle = undefinedSeries(upper.length);
    for (let i = 0; i < upper.length; i += 1) middle[i] = (upper[i]! + lower[i]!) / 2;
    return { upper, middle, lower };
  },
  adx: (bars, params) => {
    const p = period(params, 2, 200, 14);
    const { h, l } = bars;
    const n = h.length;
    const plusDm = new Float64Array(n);
    const minusDm = new Float64Array(n);
    for (let i = 1; i < n; i += 1) {
      const up = h[i]! - h[i - 1]!;
      const down = l[i - 1]! - l[i]!;
      plusDm[i] = up > down && up > 0 ? up : 0;
      minusDm[i] = down > up && down > 0 ? down : 0;
    }
    const sTr = wilderSmoothFromFirstFullWindow(trueRanges(bars), p);
    const sPlus = wilderSmoothFromFirstFullWindow(plusDm, p);
    const sMinus = wilderSmoothFromFirstFullWindow(minusDm, p);
    const plusDi = undefinedSeries(n);
    const minusDi = undefinedSeries(n);
    const dx = undefinedSeries(n);
    for (let i = 0; i < n; i += 1) {
      if (!(sTr[i]! > 0)) continue;
      plusDi[i] = (100 * sPlus[i]!) / sTr[i]!;
      minusDi[i] = (100 * sMinus[i]!) / sTr[i]!;
      const sum = plusDi[i]! + minusDi[i]!;
      dx[i] = sum === 0 ? 0 : (100 * Math.abs(plusDi[i]! - minusDi[i]!)) / sum;
    }
    return { adx: wilderSmoothFromFirstFullWindow(dx, p), plusDi, minusDi };
  },
  cci: (bars, params) => {
    const p = period(params, 2, 300, 20);
    const tp = sourceSeries(bars, {}, 'hlc3');
    const m = smaSeries(tp, p);
    const cci = undefinedSeries(tp.length);
    for (let i = p - 1; i < tp.length; i += 1) {
      if (!Number.isFinite(m[i]!)) continue;
      let deviations = 0;
      for (let j = i - p + 1; j <= i; j += 1) deviations += Math.abs(tp[j]! - m[i]!);
      const md = deviations / p;
      // Over equal bars the running mean leaves a residue of a few ulps; divided by it, that noise would
      // draw ±66.67. A deviation that small next to the price counts as none.
      if (md > cciFlatTolerance * Math.abs(m[i]!)) cci[i] = (tp[i]! - m[i]!) / (0.015 * md);
    }
    return { cci };
  },
  roc: (bars, params) => {
    const p = period(params, 1, 300, 12);
    const x = sourceSeries(bars, params, 'close');
    const roc = undefinedSeries(x.length);
    for (let i = p; i < x.length; i += 1) {
      const previous = x[i - p]!;
      if (Number.isFinite(x[i]!) && Number.isFinite(previous) && previous !== 0) {
        roc[i] = ((x[i]! - previous) / previous) * 100;
      }
    }
    return { roc };
  },
  'williams-r': (bars, params) => {
    const p = period(params, 2, 200, 14);
    const [hh, ll] = highestHighLowestLow(bars, p);
    const { c } = bars;
    const williamsR = undefinedSeries(c.length);
    for (let i = p - 1; i < c.length; i += 1) {
      williamsR[i] = hh[i] === ll[i] ? -50 : ((hh[i]! - c[i]!) / (hh[i]! - ll[i]!)) * -100;
    }
    return { williamsR };
  },
};

/**
 * How far back a value of a windowed formula reaches: `lookback` bars before it are enough to compute it again,
 * from a start that is a multiple of `align`. The running sums start afresh at window starts that are multiples
 * of their period, so a recomputation from such a start adds the same numbers in the same order and gives the
 * same doubles as the whole list; a smoothing stage is exact again at most two of its periods after its input
 * is. Formulas that carry a value from bar to bar (EMA, Wilder smoothing, OBV, VWAP) are not listed: their tail
 * is computed over the whole list.
 */
interface Reach {
  lookback: number;
  align: number;
}

const gcd = (a: number, b: number): number => (b === 0 ? a : gcd(b, a % b));

function smoothedReach(params: IndicatorParamMap, fallback: number, max: number): Reach {
  const p = period(params, 1, max, fallback);
  return { lookback: p, align: p };
}

const REACH: Readonly<Record<string, (params: IndicatorParamMap) => Reach>> = {
  sma: (params) => smoothedReach(params, 20, 500),
  wma: (params) => smoothedReach(params, 20, 500),
  bollinger: (params) => smoothedReach(params, 20, 500),
  cci: (params) => {
    const p = period(params, 2, 300, 20);
    return { lookback: p, align: p };
  },
  roc: (params) => ({ lookback: period(params, 1, 300, 12) + 1, align: 1 }),
  donchian: (params) => ({ lookback: period(params, 1, 500, 20), align: 1 }),
  'williams-r': (params) => ({ lookback: period(params, 2, 200, 14), align: 1 }),
  stochastic: (params) => {
    const kPeriod = clampIntParam(params.kPeriod, 1, 100, 14);
    const kSmooth = clampIntParam(params.kSmooth, 1, 50, 1);
    const dPeriod = clampIntParam(params.dPeriod, 1, 50, 3);
    return { lookback: kPeriod + 2 * kSmooth + 2 * dPeriod, align: (kSmooth * dPeriod) / gcd(kSmooth, dPeriod) };
  },
};

export type IndicatorValues = Record<string, Float64Array>;

/**
 * Each output's value at every bar from `from` on (NaN where it has none): the same doubles a computation over
 * the whole list gives for those bars. A streamed bar that changes the end of a long list thus costs a few
 * windows for a windowed formula. Null for an empty bar list or an id outside the catalogue.
 */
export function computeIndicatorValues(
  indicatorId: string,
  bars: readonly IndicatorInputBar[] | BarColumns,
  params: IndicatorParamMap | null | undefined,
  from = 0,
): IndicatorValues | null {
  const formula = Object.prototype.hasOwnProperty.call(FORMULAS, indicatorId) ? FORMULAS[indicatorId] : undefined;
  const columns = isBarList(bars) ? barColumns(bars) : bars;
  const count = columns.time.length;
  if (!formula || count === 0) return null;
  const given = params ?? {};
  const start = Math.min(Math.max(0, Math.trunc(from)), count);
  const reach = start > 0 && Object.prototype.hasOwnProperty.call(REACH, indicatorId) ? REACH[indicatorId]!(given) : null;
  let sliceStart = 0;
  if (reach) {
    // Twice the reach: room for every stage to become exact again before `start`.
    sliceStart = Math.max(0, start - 2 * reach.lookback - reach.align);
    sliceStart -= sliceStart % reach.align;
  }
  const series = formula(sliceStart === 0 ? columns : columnsBetween(columns, sliceStart, count), given);
  // The values leave in lists of their own (they may be transferred away): never in a bar column.
  const inputs = new Set(BAR_COLUMN_NAMES.map((name) => columns[name].buffer));
  const values: IndicatorValues = {};
  for (const [key, all] of Object.entries(series)) {
    values[key] = start === 0 && !inputs.has(all.buffer) ? all : all.slice(start - sliceStart);
  }
  return values;
}

const isBarList = (bars: readonly IndicatorInputBar[] | BarColumns): bars is readonly IndicatorInputBar[] =>
  Array.isArray(bars);

/** The points of one output's values, the first value being the bar at `timeAt(0)`. */
export function pointsOfValues(key: string, values: ArrayLike<number>, timeAt: (index: number) => number): IndicatorPoint[] {
  // Built directly rather than by copying plain points with a spread, which cost several times the computation,
  // in one pass onto a list without holes (the chart library walks it again in setData).
  const points: IndicatorPoint[] = [];
  if (key === 'histogram') {
    for (let i = 0; i < values.length; i += 1) {
      const value = values[i]!;
      if (Number.isFinite(value)) {
        points.push({ time: timeAt(i), value, color: value >= 0 ? HISTOGRAM_UP_COLOR : HISTOGRAM_DOWN_COLOR });
      }
    }
    return points;
  }
  for (let i = 0; i < values.length; i += 1) {
    const value = values[i]!;
    if (Number.isFinite(value)) points.push({ time: timeAt(i), value });
  }
  return points;
}

/** The points of every output, the first values being those of `bars[from]`. */
export function resultOfValues(values: IndicatorValues | null, timeAt: (index: number) => number): IndicatorResult {
  const result: IndicatorResult = {};
  if (values) for (const [key, list] of Object.entries(values)) result[key] = pointsOfValues(key, list, timeAt);
  return result;
}

/**
 * The points of the bars from `from` on (all by default); an empty map for an empty bar list or an id outside
 * the catalogue.
 */
export function computeIndicatorSync(
  indicatorId: string,
  bars: readonly IndicatorInputBar[],
  params: IndicatorParamMap | null | undefined,
  from = 0,
): IndicatorResult {
  const values = computeIndicatorValues(indicatorId, bars, params, from);
  const start = Math.min(Math.max(0, Math.trunc(from)), bars.length);
  return resultOfValues(values, (i) => bars[start + i]!.time);
}
