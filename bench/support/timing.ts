// Timing of the benches that run the interface's modules in Node: three warm-up calls, then the sorted
// durations of the given number of runs.

export async function measure(runs: number, fn: () => unknown): Promise<number[]> {
  for (let i = 0; i < 3; i++) await fn(); // warm-up
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const start = performance.now();
    await fn();
    times.push(performance.now() - start);
  }
  return times.sort((a, b) => a - b);
}
