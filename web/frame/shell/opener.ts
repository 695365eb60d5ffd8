// The shell's URL opener: http, https, mailto and tel addresses go to the system's default handler; anything
// else is refused with "Not allowed to open url {url}".

import { invoke } from './transport';

export const openUrl = (url: string): Promise<null> => invoke<null>('plugin:opener|open_url', { url });

/** Shows a file or folder (an absolute path) in the system's file manager. */
export const revealItemInDir = (path: string): Promise<null> => invoke<null>('plugin:opener|reveal_item_in_dir', { path });
