// The page's client of the desktop shell: the bridge transport, the program's commands and the shell's services.
// Test doubles of the services live in `testing/` and are imported from there.

export * from './transport';
export * from './commands';
export { base64ToBytes, bytesToBase64 } from './bytes';
export type { BrowserShell, CommandAnswer } from './browserShell';
export { createBrowserShell } from './browserShell';
export * from './dialog';
export * from './fs';
export { shellFetch } from './http';
export * from './opener';
export * from './path';
export * from './services';
export * from './windows';
export * from './saveExport';
export * from './csvCell';
