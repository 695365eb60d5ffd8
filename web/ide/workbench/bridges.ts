// The three ways into the workbench's export, import and save-as commands from menus outside its tree (the
// IDE menu bar and the application menu of the header). The workbench fills the slots while it is mounted.

import { messageDialog, saveDialog, writeTextFile } from '../../frame';
import { withDefaultExtension } from '../../workspace';

export interface ActiveEditorHandle {
  isAvailable(): boolean;
  getTitle(): string;
  getContent(): string;
}

type Handler = () => void | Promise<void>;

let activeEditorHandle: ActiveEditorHandle | null = null;
let importHandler: Handler | null = null;
let saveAsHandler: Handler | null = null;

export const setActiveEditorHandle = (handle: ActiveEditorHandle | null): void => {
  activeEditorHandle = handle ?? null;
};
export const getActiveEditorHandle = (): ActiveEditorHandle | null => activeEditorHandle;

export const setImportPythonHandler = (handler: Handler | null): void => {
  importHandler = typeof handler === 'function' ? handler : null;
};
export const setSaveAsHandler = (handler: Handler | null): void => {
  saveAsHandler = typeof handler === 'function' ? handler : null;
};

/** The blocking message box of the IDE (the shell's message dialog). */
export function showIdeMessage(message: string): Promise<void> {
  return messageDialog(message).then(
    () => undefined,
    (error: unknown) => console.warn('[ide] message dialog failed:', error, message),
  );
}

// Less-than, greater-than, colon, double quote, slash, backslash, bar, question mark, asterisk, controls.
const unsafeFileChars = /[<>:"/\\|?*\u0000-\u001f]/g;

/** A file name for a title: trimmed ("untitled" when empty), unsafe characters as "_", cut to `maxLength`. */
export function exportFileName(title: string, maxLength = 200): string {
  const trimmed = title.trim();
  return (trimmed === '' ? 'untitled' : trimmed).replace(unsafeFileChars, '_').slice(0, maxLength);
}

/** The export's suggested name: the title without a final ".py" of any case, made safe, with ".py". */
export const exportSuggestedName = (title: string): string => `${exportFileName(title.replace(/\.py$/i, ''))}.py`;

/** A chosen path without an extension in its last component gets ".py". */
export const withPyExtension = (path: string): string => withDefaultExtension(path, '.py');

function failureText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export async function exportActiveFile(): Promise<void> {
  const handle = activeEditorHandle;
  if (handle === null || !handle.isAvailable()) {
    await showIdeMessage('Open Orvantelix and a file in the editor to export.');
    return;
  }
  try {
    const title = handle.getTitle() || 'untitled';
    const content = handle.getContent() || '';
    const chosen = await saveDialog({
      defaultPath: exportSuggestedName(title),
      filters: [
        { name: 'Python', extensions: ['py'] },
        { name: 'All files', extensions: ['*'] },
      ],
    });
    if (chosen === null || chosen === '') return;
    await writeTextFile(withPyExtension(chosen), content);
    await showIdeMessage('File exported successfully.');
  } catch (error) {
    console.error('Failed to export Python file:', error);
    await showIdeMessage(`Failed to export: ${failureText(error)}`);
  }
}

export async function importPythonFile(): Promise<void> {
  if (importHandler === null) await showIdeMessage('Open Orvantelix to import Python files.');
  else await importHandler();
}

export async function saveActiveFileAs(): Promise<void> {
  if (saveAsHandler === null) await showIdeMessage('Open Orvantelix to use Save As.');
  else await saveAsHandler();
}
