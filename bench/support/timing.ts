// Timing of the benches that run the interface's modules in Node: warm-up calls (three unless told), then the
// sorted durations of the given number of runs.

export async function measure(runs: number, fn: () => unknown, warmUps = 3): Promise<number[]> {
  for (let i = 0; i < warmUps; i++) await fn();
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const start = performance.now();
    await fn();
    times.push(performance.now() - start);
  }
  return times.sort((a, b) => a - b);
}
