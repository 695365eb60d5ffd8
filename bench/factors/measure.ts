// Measurements of the factor regression and of the fundamentals shaping. Each figure is the time of one
// call, repeated; the report gives min/median/max in milliseconds and the median's share of its limit.

import { runFactorModels } from '../../web/markets/factors/factorRegression';
import { parseFundamentals } from '../../web/markets/fundamentals/parseFundamentals';
import { figureLine } from '../support/figures';
import { measure } from '../support/timing';

declare const test: (name: string, fn: () => void | Promise<void>) => void;

const YEARS = 20;
const QUARTERS = 80;

/** Weekday bars over `years` years ending in June 2024, a seeded walk. */
function dailyBars(years: number) {
  let state = 7;
  const random = () => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return state / 2147483648;
  };
  const bars = [];
  let close = 100;
  for (let day = Date.UTC(2024 - years, 6, 1); day < Date.UTC(2024, 6, 1); day += 86_400_000) {
    const date = new Date(day);
    if (date.getUTCDay() === 0 || date.getUTCDay() === 6) continue;
    close *= 1 + (random() - 0.5) * 0.03;
    bars.push({ t: `${date.toISOString().slice(0, 10)}T20:00:00Z`, o: close, h: close, l: close, c: close, v: 1000 });
  }
  return bars;
}

/** Factor tables of both models, one row a month over the same span, values as decimal texts. */
function factorsPayload(years: number) {
  const ff3: Record<string, Record<string, string>> = {};
  const ff5: Record<string, Record<string, string>> = {};
  for (let i = 0; i < years * 12; i++) {
    const year = 2024 - years + Math.floor((i + 6) / 12);
    const month = ((i + 6) % 12) + 1;
    const key = `${year}${String(month).padStart(2, '0')}`;
    const f = (seed: number) => (Math.sin(i * 12.9898 + seed * 78.233) * 0.04).toFixed(6);
    ff3[key] = { 'Mkt-RF': f(1), SMB: f(2), HML: f(3), RF: '0.001500' };
    ff5[key] = { ...ff3[key]!, RMW: f(4), CMA: f(5) };
  }
  return {
    source: 'open-french',
    datasets: {
      ff3_monthly: { columns: ['Mkt-RF', 'SMB', 'HML', 'RF'], rows: ff3 },
      ff5_monthly: { columns: ['Mkt-RF', 'SMB', 'HML', 'RMW', 'CMA', 'RF'], rows: ff5 },
    },
  };
}

/** A fundamentals answer with `quarters` quarters (and a year per four) in every statement and the earnings. */
function fundamentalsAnswer(quarters: number) {
  const statement = (fields: string[]) => {
    const quarterly: Record<string, Record<string, string>> = {};
    const yearly: Record<string, Record<string, string>> = {};
    for (let q = 0; q < quarters; q++) {
      const year = 2024 - Math.floor(q / 4);
      const month = 12 - (q % 4) * 3;
      const date = `${year}-${String(month).padStart(2, '0')}-${month === 3 || month === 12 ? 31 : 30}`;
      const period: Record<string, string> = { date, filing_date: date, currency_symbol: 'USD' };
      fields.forEach((field, i) => (period[field] = ((q + 1) * (i + 1) * 1_234_567.89).toFixed(2)));
      quarterly[date] = period;
      if (month === 12) yearly[date] = period;
    }
    return { quarterly, yearly };
  };
  const fields = Array.from({ length: 30 }, (_, i) => `metric${i}`);
  return {
    symbol: 'BENCH',
    balanceSheet: statement(fields),
    cashFlow: statement(fields),
    incomeStatement: statement(fields),
    earnings: {
      History: statement(['epsActual', 'epsEstimate']).quarterly,
      Annual: statement(['epsActual']).yearly,
      Trend: { Quarterly: statement(['growth']).quarterly, Annual: statement(['growth']).yearly },
    },
  };
}

const report = (name: string, times: number[], limit: number) =>
  console.log(figureLine(name, times, { limit, digits: 3, width: 58 }));

test('factors', async () => {
  const bars = dailyBars(YEARS);
  const payload = factorsPayload(YEARS);
  const check = runFactorModels({ symbol: 'BENCH', dailyBars: bars, factorsPayload: payload, windowMonths: 60 });
  if (!check.ff3 || !check.ff5) throw new Error('the bench data gives no regression');
  report(
    `runFactorModels, both models (${bars.length} daily bars)`,
    await measure(50, () =>
      runFactorModels({ symbol: 'BENCH', dailyBars: bars, factorsPayload: payload, windowMonths: 60 }),
    ),
    10,
  );

  const answer = fundamentalsAnswer(QUARTERS);
  report(`parseFundamentals (${QUARTERS} quarters)`, await measure(50, () => parseFundamentals(answer)), 20);
});
