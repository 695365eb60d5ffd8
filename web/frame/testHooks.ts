// Hooks for the browser tests; only the build made for them (mode "e2e") loads this module.

import { setNavigationGuard } from './sidebar/navigationGuard';

// Merged with what the features publish there (the IDE's workspace).
const w = window as unknown as { __orvTestHooks?: Record<string, unknown> };
w.__orvTestHooks = { ...w.__orvTestHooks, setNavigationGuard };
