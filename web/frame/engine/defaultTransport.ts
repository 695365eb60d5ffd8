// The engine client's transport in the running interface: the shell's script interface when the page
// runs inside the shell, the web view's fetch and timers otherwise.

import { invoke, isInsideShell } from '../shell';
import type { EngineTransport, FetchFn } from './transport';

export const defaultTransport: EngineTransport = {
  insideShell: isInsideShell,
  invoke: (command, args) => invoke(command, args),
  // The shell's HTTP plugin is not wired yet; the web view's own fetch serves every request.
  loadPluginFetch: () => Promise.resolve<FetchFn | null>(null),
  pageFetch: (input, init) => fetch(input, init),
  now: () => Date.now(),
  sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
};
