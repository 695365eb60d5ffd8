// The documents weigh about 120 thousand characters that nothing needs at start: whoever needs them outside
// the assistant's own lazily loaded code takes them through this loader, which keeps them in a chunk of their own.

import type { DevDoc } from './devDocs';

/** The sixteen developer documents in their fixed order, loaded on first use. */
export async function loadDevDocs(): Promise<readonly DevDoc[]> {
  const { devDocs } = await import('./devDocs');
  return devDocs;
}
