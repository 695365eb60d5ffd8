// The live sources of the memory readings: the shell's command, the local engine and the heap.

import { backendBaseUrl, backendFetch } from '../engine';
import { getNativeMemoryStats } from '../shell';
import { readEngineMemory, readHeapUsedBytes, readShellMemory, type MemoryPollSources } from './memoryStats';

export const defaultMemorySources: MemoryPollSources = {
  readShell: () => readShellMemory(getNativeMemoryStats),
  readEngine: () => readEngineMemory({ backendBaseUrl, backendFetch }),
  readHeap: readHeapUsedBytes,
  now: () => Date.now(),
};
