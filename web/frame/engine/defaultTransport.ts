// The engine client's transport in the running interface: inside the shell its command interface and
// its HTTP service; the web view's own fetch and timers everywhere.

import { invoke, isInsideShell, shellFetch } from '../shell';
import type { EngineTransport } from './transport';

export const defaultTransport: EngineTransport = {
  insideShell: isInsideShell,
  invoke: (command, args) => invoke(command, args),
  // The shell's HTTP service exists only inside the shell; outside it the page's fetch serves.
  loadPluginFetch: async () => (isInsideShell() ? shellFetch : null),
  pageFetch: (input, init) => fetch(input, init),
  now: () => Date.now(),
  sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
};
