// The desktop-shell test that gates every disk, dialog, terminal, compile and preset feature, and the shared
// error text of the IDE.

import { errorToMessage, isInsideShell } from '../../frame';

/** True inside the desktop shell: the frame's own check under the IDE's name. */
export const isDesktopShell: () => boolean = isInsideShell;

/** The text to show for a failure, "Unknown error" when it has none. */
export function describeError(error: unknown): string {
  return errorToMessage(error, 'Unknown error');
}
