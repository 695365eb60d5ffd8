// Hooks for the browser tests; only the build made for them (mode "e2e") loads this module.

import { setNavigationGuard } from './sidebar/navigationGuard';

Object.assign(window, { __orvTestHooks: { setNavigationGuard } });
