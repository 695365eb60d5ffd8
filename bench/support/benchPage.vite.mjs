// The Vite configuration of every bench page, built by the bench alone from the interface's sources and
// installed packages. The page is the folder ORV_BENCH_PAGE with its script main.tsx (or main.ts); its
// index.html is the one below. With ORV_BENCH_PROFILING=1, React's profiling build serves `react-dom/client`,
// so that the page's <Profiler> reports each commit's render and commit times.
import { existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import react from '../../web/node_modules/@vitejs/plugin-react/dist/index.js';

const webPath = (relative) => fileURLToPath(new URL(`../../web/${relative}`, import.meta.url));

const pageDir = process.env.ORV_BENCH_PAGE;
if (!pageDir) throw new Error('ORV_BENCH_PAGE names no bench page folder');
const profiling = process.env.ORV_BENCH_PROFILING === '1';
const script = existsSync(path.join(pageDir, 'main.tsx')) ? 'main.tsx' : 'main.ts';

const pageHtml = `<!doctype html>
<html lang="en" class="dark">
  <head>
    <meta charset="UTF-8" />
    <title>${path.basename(path.dirname(pageDir))} bench</title>
    <style>
      html,
      body,
      #root {
        margin: 0;
        width: 100%;
        height: 100%;
        background: #121212;
      }
    </style>
  </head>
  <body>
    <div id="root"></div>
    <script type="module" src="./${script}"></script>
  </body>
</html>
`;

const entry = path.join(pageDir, 'index.html');

/** The page's index.html, which no bench keeps a copy of. */
const benchPageHtml = {
  name: 'bench-page-html',
  enforce: 'pre',
  resolveId: (id) => (path.resolve(pageDir, id) === entry ? entry : null),
  load: (id) => (id === entry ? pageHtml : null),
};

export default {
  root: pageDir,
  publicDir: false,
  logLevel: 'warn',
  plugins: [benchPageHtml, react()],
  // The interface's stylesheet build (Tailwind through its PostCSS configuration) for pages that import it, so
  // that they are laid out as the program lays them out.
  css: { postcss: webPath('.') },
  resolve: {
    alias: [
      ...(profiling ? [{ find: /^react-dom\/client$/, replacement: webPath('node_modules/react-dom/profiling.js') }] : []),
      // The page's own imports of these resolve where the interface's do (one React in the page).
      ...['react', 'react-dom', 'react-router', 'lightweight-charts'].map((name) => ({
        find: new RegExp(`^${name}(/.*)?$`),
        replacement: `${webPath(`node_modules/${name}`)}$1`,
      })),
    ],
  },
  worker: { format: 'es' },
  build: { emptyOutDir: true, assetsInlineLimit: 0 },
};
