// The indicator bench's page: the indicator protocol and a worker answering as the program's, built by the
// bench alone from the interface's sources.
import { fileURLToPath } from 'node:url';

const web = (relative) => fileURLToPath(new URL(`../../web/${relative}`, import.meta.url));

export default {
  root: fileURLToPath(new URL('./page', import.meta.url)),
  publicDir: false,
  logLevel: 'warn',
  resolve: { alias: { 'lightweight-charts': web('node_modules/lightweight-charts') } },
  worker: { format: 'es' },
  build: { emptyOutDir: true, assetsInlineLimit: 0 },
};
