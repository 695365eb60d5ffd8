// Saving an exported file: inside the desktop shell through its save dialog and file writer (the web view has
// no save picker and no download handler); in a plain browser through the save picker, else a download.
import { saveDialog } from './dialog';
import { writeFile } from './fs';
import { isInsideShell } from './transport';

/** The one file type of an export: its description, media type and extension (with its dot). */
export interface ExportFileType {
  description: string;
  mediaType: string;
  extension: string;
}

interface SaveFilePickerWindow {
  showSaveFilePicker?(options: {
    suggestedName: string;
    types: { description: string; accept: Record<string, string[]> }[];
  }): Promise<{ createWritable(): Promise<{ write(data: Blob): Promise<void>; close(): Promise<void> }> }>;
}

const isAbort = (error: unknown) =>
  typeof error === 'object' && error !== null && (error as { name?: unknown }).name === 'AbortError';

/** Starts a browser download of the contents under the name; the object URL is revoked right after the click. */
export function downloadBlob(contents: Blob, fileName: string): void {
  const url = URL.createObjectURL(contents);
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.rel = 'noopener';
  document.body.appendChild(link);
  try {
    link.click();
  } finally {
    link.remove();
    URL.revokeObjectURL(url);
  }
}

/**
 * Saves `text` under the suggested name. Inside the shell: its save dialog, then its writer; a cancelled dialog
 * writes nothing. Elsewhere: the save picker, whose cancel ends the export; any other failure of the picker or
 * the writing falls back to a download. Failures inside the shell reject.
 */
export async function saveExportFile(text: string, fileName: string, type: ExportFileType): Promise<void> {
  if (isInsideShell()) {
    const chosen = await saveDialog({
      defaultPath: fileName,
      filters: [{ name: type.description, extensions: [type.extension.replace(/^\./, '')] }],
    });
    if (chosen === null || chosen === '') return;
    await writeFile(chosen, new TextEncoder().encode(text));
    return;
  }
  const blob = new Blob([text], { type: type.mediaType });
  const picker = (window as unknown as SaveFilePickerWindow).showSaveFilePicker;
  if (typeof picker === 'function') {
    try {
      const handle = await picker.call(window, {
        suggestedName: fileName,
        types: [{ description: type.description, accept: { [type.mediaType.split(';')[0]!]: [type.extension] } }],
      });
      const writable = await handle.createWritable();
      await writable.write(blob);
      await writable.close();
      return;
    } catch (error) {
      if (isAbort(error)) return;
    }
  }
  downloadBlob(blob, fileName);
}
