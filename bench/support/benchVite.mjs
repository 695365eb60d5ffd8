// The Vite configuration of a bench page built from the interface's sources and installed packages: the page's
// folder as root, React from the interface's packages, and the interface's stylesheet build (Tailwind through
// its PostCSS configuration), so the page is laid out as the program lays it out.
import { fileURLToPath } from 'node:url';
import react from '../../web/node_modules/@vitejs/plugin-react/dist/index.js';

export const webPath = (relative) => fileURLToPath(new URL(`../../web/${relative}`, import.meta.url));

/**
 * `pageDir`: the page's folder. With `profiling`, React's profiling build serves `react-dom/client`, so that
 * the page's <Profiler> reports each commit's render and commit times.
 */
export function benchPageConfig(pageDir, { profiling = false } = {}) {
  return {
    root: pageDir,
    publicDir: false,
    logLevel: 'warn',
    plugins: [react()],
    css: { postcss: webPath('.') },
    resolve: {
      alias: [
        ...(profiling ? [{ find: /^react-dom\/client$/, replacement: webPath('node_modules/react-dom/profiling.js') }] : []),
        // The page's own imports of these resolve where the interface's do (one React in the page).
        ...['react', 'react-dom', 'react-router'].map((name) => ({
          find: new RegExp(`^${name}(/.*)?$`),
          replacement: `${webPath(`node_modules/${name}`)}$1`,
        })),
      ],
    },
    build: { emptyOutDir: true, assetsInlineLimit: 0 },
  };
}
