import { fileURLToPath } from 'node:url';
import react from '@vitejs/plugin-react';
import { loadEnv } from 'vite';
import { defineConfig } from 'vitest/config';
import { pageSecurity } from './buildtools/pageSecurity.ts';

const root = fileURLToPath(new URL('.', import.meta.url));

export default defineConfig(({ mode }) => {
  const env = loadEnv(mode, root, 'VITE_');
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
    server: {
      host: '127.0.0.1',
      port: 1420,
      strictPort: true,
    },
    test: {
      environment: 'jsdom',
      include: ['**/*.test.{ts,tsx}'],
      exclude: ['node_modules/**', 'dist/**'],
      // A component file's first render loads the DOM and React cold; on a machine running the whole build
      // that alone can pass the default 5 s.
      testTimeout: 15_000,
    },
  };
});
