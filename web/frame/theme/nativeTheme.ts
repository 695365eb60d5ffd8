// The shell's native dialogs follow the page's theme; outside the shell there are none to tell.
import { isInsideShell, setNativeTheme } from '../shell';
import type { Theme } from './tokens';

export function reportThemeToShell(theme: Theme): void {
  if (!isInsideShell()) return;
  // A shell without the command keeps its dialogs as they are; nothing for the user to know.
  setNativeTheme(theme).catch((error: unknown) => console.warn('Could not give the dialogs the theme:', error));
}
