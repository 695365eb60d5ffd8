// The engine client's transport in the running interface: the shell's script interface when the page
// runs inside the shell, the web view's fetch and timers otherwise.

import type { EngineTransport, FetchFn } from './transport';

interface ShellScriptInterface {
  invoke(key: string, args?: Record<string, unknown>): Promise<unknown>;
}

function shellInterface(): ShellScriptInterface | undefined {
  const page = globalThis as { __ORVANTELIX_SHELL__?: unknown; __ORVANTELIX__?: ShellScriptInterface };
  return page.__ORVANTELIX_SHELL__ === true ? page.__ORVANTELIX__ : undefined;
}

export const defaultTransport: EngineTransport = {
  insideShell: () => shellInterface() !== undefined,
  invoke(command, args) {
    const shell = shellInterface();
    if (!shell) return Promise.reject(new Error('not running inside the desktop shell'));
    return shell.invoke(command, args);
  },
  // The shell's HTTP plugin is not wired yet; the web view's own fetch serves every request.
  loadPluginFetch: () => Promise.resolve<FetchFn | null>(null),
  pageFetch: (input, init) => fetch(input, init),
  now: () => Date.now(),
  sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
};
