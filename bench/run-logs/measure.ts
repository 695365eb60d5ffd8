// runLogsToCsv over 100,000 rows, as an export of a long log would meet it.

import { expect, test } from 'vitest';
import { runLogsToCsv } from '../../web/forward/logs/runLogCsv';
import { figureLine } from '../support/figures';
import { measure } from '../support/timing';

const ROWS = 100_000;
const RUNS = 9;
const LIMIT_MS = 500;
const start = Date.parse('2026-03-05T14:00:00.000Z');

function makeRows() {
  return Array.from({ length: ROWS }, (_v, i) => ({
    id: `cloud-log-${i + 1}`,
    // Out of order in places, so the sort has work to do.
    at: new Date(start + (i % 97 === 0 ? i - 50 : i) * 1000).toISOString(),
    level: i % 13 === 0 ? 'error' : 'info',
    eventType: i % 10 === 0 ? 'user_error' : 'stdout',
    symbol: i % 7 === 0 ? 'AAPL' : undefined,
    summary: i % 5 === 0 ? `Cycle ${i}: AAPL, "quoted" (${i} / ${ROWS})` : `print line ${i}`,
    detail:
      i % 10 === 0 ? `Traceback (most recent call last):\n  File "s.py", line ${i}\nValueError: bad, value` : undefined,
    runId: '__bulk_forward__a1b2c3',
  }));
}

const heapMb = () => process.memoryUsage().heapUsed / 1_048_576;
const collect = () => (globalThis as { gc?: () => void }).gc?.();

test('CSV of 100,000 rows', async () => {
  const rows = makeRows();
  let text = '';
  const times = await measure(RUNS, () => {
    text = runLogsToCsv(rows);
  });
  expect(text.split('\r\n')).toHaveLength(ROWS + 1);
  // The process's CPU time per export as well: on a shared machine the wall time also counts the waits for a core.
  const cpu: number[] = [];
  for (let run = 0; run < RUNS; run++) {
    const before = process.cpuUsage();
    runLogsToCsv(rows);
    const used = process.cpuUsage(before);
    cpu.push((used.user + used.system) / 1000);
  }
  console.log(figureLine(`csv of ${ROWS} rows`, times, { limit: LIMIT_MS }));
  console.log(figureLine(`csv of ${ROWS} rows, CPU time`, cpu, { limit: LIMIT_MS }));

  text = '';
  collect();
  const before = heapMb();
  text = runLogsToCsv(rows);
  collect();
  const held = heapMb() - before;
  const panelRows = rows.slice(-500);
  collect();
  const beforePanel = heapMb();
  const panelText = runLogsToCsv(panelRows);
  collect();
  console.log(
    `heap growth while the text is held: ${held.toFixed(1)} MB for ${ROWS} rows (${(text.length / 1_048_576).toFixed(1)} M chars); ${(heapMb() - beforePanel).toFixed(2)} MB for the 500 rows of a panel (${panelText.length} chars)`,
  );
});
