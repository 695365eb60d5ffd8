// The shell's path service: joining path parts and the user's Documents folder.

import { invoke } from './transport';

/** The parts joined with exactly one "/" between neighbours; empty parts are left out. */
export const joinPath = (...paths: string[]): Promise<string> => invoke<string>('plugin:path|join', { paths });

/** The user's Documents folder (on Linux the XDG documents folder, else the home folder). */
export const documentsDir = (): Promise<string> =>
  invoke<string>('plugin:path|resolve_directory', { directory: 'Document' });
