// The script run in flight: one abort controller at a time. Stop and leaving the IDE abort it, which closes
// its socket; a run that ends (however it ends) frees the slot unless a newer run took it meanwhile.

export interface ScriptRunSlot {
  /** Runs `run` with a fresh signal; resolves or rejects as it does. */
  run(run: (signal: AbortSignal) => Promise<void>): Promise<void>;
  stop(): void;
  readonly busy: boolean;
}

export function createScriptRunSlot(): ScriptRunSlot {
  let current: AbortController | null = null;
  return {
    async run(run) {
      const controller = new AbortController();
      current = controller;
      try {
        await run(controller.signal);
      } finally {
        if (current === controller) current = null;
      }
    },
    stop() {
      try {
        current?.abort();
      } catch {
        // The run ends either way.
      }
    },
    get busy() {
      return current !== null;
    },
  };
}
