// The reason a write to the workspace folder failed, as the system gave it. The shell's file errors name the
// step and the path before the cause ("write /home/u/ws/x.py: File name too long"); the path makes the whole
// text look technical, so the cause after the last ": " is what the user is shown.

import { friendlyErrorMessage } from '../../frame';
import { describeError } from '../../workspace';

export function diskFailureReason(error: unknown): string {
  const raw = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  const cut = raw.lastIndexOf(': ');
  const cause = cut === -1 ? '' : raw.slice(cut + 2).trim();
  const shown = cause === '' ? '' : friendlyErrorMessage(cause, { fallback: '' });
  return shown !== '' ? shown : describeError(error);
}
