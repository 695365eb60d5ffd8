import { availableParallelism } from 'node:os';
import { fileURLToPath } from 'node:url';
import react from '@vitejs/plugin-react';
import { loadEnv } from 'vite';
import { defineConfig } from 'vitest/config';
import { pageSecurity } from './buildtools/pageSecurity.ts';
import { logicFilesNeedingIsolation } from './buildtools/testIsolation.ts';
import { machineTestTimeout } from './buildtools/testTimeout.ts';

const root = fileURLToPath(new URL('.', import.meta.url));

const testExclude = ['node_modules/**', 'dist/**'];

export default defineConfig(({ mode }) => {
  const env = loadEnv(mode, root, 'VITE_');
  const isolatedLogic = logicFilesNeedingIsolation(root);
  return {
    root,
    // Copied verbatim to the output root: images, backend_port.json, page icon.
    publicDir: 'assets/public',
    plugins: [react(), pageSecurity(env.VITE_GA_MEASUREMENT_ID)],
    build: {
      outDir: 'dist',
      emptyOutDir: true,
      // Every font and image stays a file of its own; nothing is inlined as a data URL.
      assetsInlineLimit: 0,
      // Both pages go through the build, so that the splash page's fonts are the main page's packed files.
      rolldownOptions: {
        input: {
          index: fileURLToPath(new URL('index.html', import.meta.url)),
          splash: fileURLToPath(new URL('splashscreen.html', import.meta.url)),
        },
      },
    },
    // A browser suite that runs its own development server beside another gives it a cache (and lock) of its own.
    cacheDir: process.env.ORV_VITE_CACHE_DIR || undefined,
    // The indicator worker is a module worker, so its script is an ES module too.
    worker: { format: 'es' },
    // The development server looks for the dependencies to pre-bundle in every source module, not only in
    // what the pages import: a dependency first met later (a module loaded by a test) would otherwise make the
    // server bundle again and reload every page, failing the imports under way.
    optimizeDeps: {
      entries: [
        'index.html',
        'splashscreen.html',
        '{frame,workspace,ide,markets,forward,assistant,account}/**/*.{ts,tsx}',
        '!**/*.test.*',
      ],
    },
    server: {
      host: '127.0.0.1',
      port: 1420,
      strictPort: true,
    },
    test: {
      exclude: testExclude,
      // A component file's first render loads the DOM and React cold; on a machine running the whole build
      // that alone can pass the default 5 s, and with fewer cores, or the test run's other lanes beside it
      // (ORV_SUITES_SIDE_BY_SIDE), longer still.
      testTimeout: machineTestTimeout(15_000),
      // One worker per core: the default leaves a core to the main process, which on two cores halves the run.
      maxWorkers: availableParallelism(),
      // Each file still starts from fresh modules, but in a new context of a worker that stays, instead of a
      // new process that loads the DOM library, React and the test libraries again: half the CPU time of the
      // run. The files listed apart below keep a process of their own.
      pool: 'vmForks',
      projects: [
        {
          extends: true,
          test: {
            name: 'components',
            environment: 'jsdom',
            include: ['**/*.test.tsx'],
            setupFiles: ['frame/testing/domTestSetup.ts'],
          },
        },
        // Plain logic needs no DOM, whose set-up costs more than most of these files' tests: a file that
        // does need one says so with a `@vitest-environment jsdom` comment at its top. Each file runs
        // isolated: module state a file leaves behind (caches, stores) made another file's test fail when
        // they shared a worker. Files that mock modules, fake timers, stub globals or ask for a DOM are
        // listed apart (buildtools/testIsolation.ts) and run in Node's own globals, in a process each: a
        // context's globals are not all Node's (no streams beside a DOM, its own `Symbol.dispose`).
        {
          extends: true,
          test: {
            name: 'logic',
            environment: 'node',
            include: ['**/*.test.ts'],
            exclude: [...testExclude, ...isolatedLogic],
          },
        },
        {
          extends: true,
          test: { name: 'logic-isolated', environment: 'node', include: isolatedLogic, pool: 'forks' },
        },
      ],
    },
  };
});
