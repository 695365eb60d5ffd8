// The memory bench's table: for each browser and scene, the PSS of each role of its process tree and of the
// whole tree, min / median / max over the samples, in MiB.
import { loadavg } from 'node:os';

const stats = (values: readonly number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  return { min: sorted[0] ?? 0, median: sorted[Math.floor(sorted.length / 2)] ?? 0, max: sorted.at(-1) ?? 0 };
};

export class MemoryTable {
  private readonly rows: { browser: string; scene: string; role: string; values: number[] }[] = [];

  /** One scene's samples, each the PSS of every role in MiB. */
  add(browser: string, scene: string, samples: readonly Map<string, number>[]): void {
    const roles = new Set(samples.flatMap((sample) => [...sample.keys()]));
    for (const role of [...roles].sort())
      this.rows.push({ browser, scene, role, values: samples.map((sample) => sample.get(role) ?? 0) });
    this.rows.push({
      browser,
      scene,
      role: 'the whole tree',
      values: samples.map((sample) => [...sample.values()].reduce((a, b) => a + b, 0)),
    });
  }

  private stats(browser: string, scene: string, role: string) {
    const row = this.rows.find((r) => r.browser === browser && r.scene === scene && r.role === role);
    return row === undefined ? undefined : stats(row.values);
  }

  /** One role's figures in one scene as ratios of a peer's (min to min, median to median, max to max). */
  printRatio(browser: string, peer: string, scene: string, role: string, target: number): void {
    const ours = this.stats(browser, scene, role);
    const theirs = this.stats(peer, scene, role);
    if (ours === undefined || theirs === undefined) return;
    const ratios = [ours.min / theirs.min, ours.median / theirs.median, ours.max / theirs.max];
    console.log(
      `${role} of ${browser} / ${peer}, ${scene}: ${ratios.map((r) => r.toFixed(2)).join(' / ')} ` +
        `(min/median/max; target at most ${target})`,
    );
  }

  print(): void {
    console.log(
      `\nload average ${loadavg()
        .map((l) => l.toFixed(1))
        .join(' ')}`,
    );
    console.log(`\n${'PSS (MiB)'.padEnd(78)} ${['min', 'median', 'max'].map((h) => h.padStart(8)).join(' ')}`);
    let heading = '';
    for (const row of this.rows) {
      const head = `${row.browser} — ${row.scene}`;
      if (head !== heading) console.log(head);
      heading = head;
      const { min, median, max } = stats(row.values);
      console.log(`  ${row.role.padEnd(76)} ${[min, median, max].map((v) => v.toFixed(1).padStart(8)).join(' ')}`);
    }
  }
}
