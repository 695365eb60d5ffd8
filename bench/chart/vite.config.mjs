// The chart bench's page: the main price chart over the candle cache, built by the bench alone (into a
// folder of its own) from the interface's sources and installed packages.
import { fileURLToPath } from 'node:url';
import react from '../../web/node_modules/@vitejs/plugin-react/dist/index.js';

const web = (relative) => fileURLToPath(new URL(`../../web/${relative}`, import.meta.url));

export default {
  root: fileURLToPath(new URL('./page', import.meta.url)),
  publicDir: false,
  logLevel: 'warn',
  plugins: [react()],
  resolve: {
    alias: {
      react: web('node_modules/react'),
      'react-dom': web('node_modules/react-dom'),
      'lightweight-charts': web('node_modules/lightweight-charts'),
    },
  },
  build: { emptyOutDir: true, assetsInlineLimit: 0 },
};
