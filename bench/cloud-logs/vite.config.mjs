// The cloud runner log bench page, built by the bench alone (into a folder of its own).
import { fileURLToPath } from 'node:url';
import { benchPageConfig } from '../support/benchVite.mjs';

export default benchPageConfig(fileURLToPath(new URL('./page', import.meta.url)));
