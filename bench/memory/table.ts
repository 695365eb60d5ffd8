// The memory bench's table: for each browser and scene, the PSS of each role of its process tree and of the
// whole tree, min / median / max over the samples, in MiB.
import { loadavg } from 'node:os';
import { spread, tableHead, tableRow } from '../support/figures.ts';

const LABEL_WIDTH = 78;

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
    return row === undefined ? undefined : spread(row.values);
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
    console.log(`\n${tableHead(LABEL_WIDTH, 'PSS (MiB)')}`);
    let heading = '';
    for (const row of this.rows) {
      const head = `${row.browser} — ${row.scene}`;
      if (head !== heading) console.log(head);
      heading = head;
      console.log(tableRow(`  ${row.role}`, row.values, LABEL_WIDTH));
    }
  }
}
