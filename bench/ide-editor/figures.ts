// The editor bench's figure lines, alike in every engine it measures in.

import { availableParallelism, loadavg } from 'node:os';
import { figureLine, median, spread } from '../support/figures';

/** The machine's load as the figures were taken: the load averages over 1, 5 and 15 minutes, and the cores. */
export function machineLoad(): string {
  const [one, five, fifteen] = loadavg().map((load) => load.toFixed(1));
  return `load average ${one} ${five} ${fifteen} on ${availableParallelism()} cores`;
}

/** Minimum, median and maximum, and the median's ratio to the limit. */
export function report(label: string, values: readonly number[], limit: number): void {
  console.log(figureLine(label, values, { limit, width: 50 }));
}

/** Our keystroke figure against the editor library's own, plainly and inside a React root. */
export function reportAgainstLibrary(
  ours: readonly number[],
  library: readonly number[],
  inReact: readonly number[],
  limit: number,
): void {
  const ratio = median(ours) / median(library);
  console.log(
    `ours against the library alone (medians): ${ratio.toFixed(2)} (limit ${limit}); ` +
      `against it inside a React root: ${(median(ours) / median(inReact)).toFixed(2)}`,
  );
}

/**
 * Ours against the library alone round by round (a round's two medians are taken a minute apart, under much
 * the same load): the min, median and max of those ratios, steadier than one ratio over all rounds when the
 * machine's load changes between rounds.
 */
export function reportRoundRatios(label: string, ours: readonly number[][], library: readonly number[][]): void {
  const ratios = ours.map((round, index) => median(round) / median(library[index] ?? []));
  const { min, median: middle, max } = spread(ratios);
  console.log(
    `${label}, round by round: ${ratios.map((ratio) => ratio.toFixed(2)).join(' ')} ` +
      `(min ${min.toFixed(2)}, median ${middle.toFixed(2)}, max ${max.toFixed(2)})`,
  );
}
