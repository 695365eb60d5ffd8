// The live sources of the memory readings: the shell's command, the local engine and the heap.

import { getNativeMemoryStats } from '../shell';
import {
  readEngineMemory,
  readHeapUsedBytes,
  readShellMemory,
  type EngineMemoryClient,
  type MemoryPollSources,
} from './memoryStats';

let engineClient: EngineMemoryClient | null = null;

/** Sets the local-engine client the engine reading goes through. */
export function setMemoryEngineClient(client: EngineMemoryClient): void {
  engineClient = client;
}

export const defaultMemorySources: MemoryPollSources = {
  readShell: () => readShellMemory(getNativeMemoryStats),
  readEngine: async () =>
    engineClient === null ? { rss: null, usage: null, ok: false } : readEngineMemory(engineClient),
  readHeap: readHeapUsedBytes,
  now: () => Date.now(),
};
