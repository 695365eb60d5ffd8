// The page of a browser bench (bench/<name>/page), built by the bench alone from the interface's sources with
// the benches' one Vite configuration (benchPage.vite.mjs) into a temporary folder, and served from there while
// the bench runs.

import path from 'node:path';
import { viteBuild } from '../../tests/e2e/sharedBuild';
import { serveStatic, type StaticSite } from '../../tests/e2e/staticServer';
import { withTempFolder } from '../../tests/support/tempFolder';

export interface BenchPageOptions {
  /** React's profiling build, for a page that times its commits with <Profiler>. */
  profiling?: boolean;
}

/** Builds the page of the bench `name` into `outDir`. */
export async function buildBenchPage(name: string, outDir: string, { profiling = false }: BenchPageOptions = {}) {
  await viteBuild(outDir, ['-c', path.join(__dirname, 'benchPage.vite.mjs')], {
    ORV_BENCH_PAGE: path.join(__dirname, '..', name, 'page'),
    ORV_BENCH_PROFILING: profiling ? '1' : '0',
  });
}

/** Runs `use` with the page of the bench `name` built and served; removes both afterwards. */
export function withBenchPage<T>(
  name: string,
  use: (site: StaticSite) => Promise<T>,
  options: BenchPageOptions = {},
): Promise<T> {
  return withTempFolder(`orv-${name}-bench-`, async (outDir) => {
    await buildBenchPage(name, outDir, options);
    const site = await serveStatic(outDir);
    try {
      return await use(site);
    } finally {
      await site.close();
    }
  });
}
