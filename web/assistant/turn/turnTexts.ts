// The exact texts a turn writes: status lines, the notes appended to a reply, the pending edit's summaries and
// the failure message. Notes are markdown and stand after a blank line.

export const buildingMessagesStatus = 'Building API messages (workspace + chat history)…';
export const processingStatus = 'Processing response…';
export const syncingStatus = 'Syncing to workspace folder on disk…';
export const refreshingStatus = 'Refreshing from disk…';
export const sendingStatus = (label: string, count: number) => `Sending to ${label} (${count} API messages)…`;
export const reasoningStatus = (chars: number) => `Reasoning… ${chars.toLocaleString()} characters`;
export const writingStatus = (chars: number) => `Writing reply… ${chars.toLocaleString()} characters`;

/** A step's status, with " (i/n)" before its closing ellipsis when the answer has several steps. */
export function stepStatus(base: string, index: number, total: number): string {
  return total > 1 ? `${base} (${index}/${total})…` : `${base}…`;
}
export const createStepStatus = 'Creating file in workspace';
export const editActiveStepStatus = 'Updating editor';
export const editFileStepStatus = 'Applying edit';

export const emptyReplyText = 'Done.';
export const missingKeyText = 'Add your Anthropic API key in Connect model.';
export const requestFailedFallback = 'Request failed.';

export const noFileChangeNote =
  '_(No file change ran: include a valid JSON `action` object or an `action` **array** of create/edit steps at the end of the reply.)_';
export const notAppliedNote = '_(File changes were not applied. Switch to **Agent** mode to edit workspace files.)_';
export const noFolderNote =
  '_(No workspace folder is linked. Choose a folder in the **Files** sidebar, then run this again to write files to disk.)_';
export const desktopNote =
  '_(You are not in the **desktop app**, so nothing was written to your workspace folder on disk. Open the Orvantelix desktop app to save files to the folder shown in Files.)_';
export const couldNotCreateNote = (step: number, fileName: string) =>
  `**Could not create** step ${step} — a tab named \`${fileName}\` may already exist in that folder. Earlier steps were applied in the editor.`;
export const noActiveFileNote = (step: number) =>
  `_(No file is open in the editor for **edit_active** (step ${step}). Open the root strategy tab, then run again.)_`;
export const fileNotFoundNote = (step: number, fileName: string) =>
  `**Could not find a workspace file** for step ${step} (\`${fileName}\`). Use the tab title or a path like \`utils/foo.py\` (lowercase folders).`;
export const diskWriteFailedNote = (detail: string) => `**Could not write to the workspace folder:** ${detail}`;
export const refusedPathNote = (step: number) =>
  `**File changes refused:** step ${step} names a path outside the workspace folder.`;
export const refusedLinkNote = (link: string) =>
  `**File changes refused:** \`${link}\` is a link in the workspace folder, and files are never written through links.`;
export const replyTooLargeNote = (limit: string) =>
  `**File changes refused:** the reply was too large (over ${limit}); it was cut off there and none of its file changes were applied.`;
export const actionTooLargeNote = (step: number, limit: string) =>
  `**File changes refused:** step ${step} writes a file of more than ${limit}, so none of the reply's file changes were applied.`;
export const takenBackNote = '_(The file changes of this answer were taken back in the editor.)_';

export const severalChangesSummary = (count: number, title: string, files: number) =>
  `${count} file changes applied — review highlights on **${title}**. **Accept** to keep them; **Undo** restores ${
    files === 1 ? 'that file' : `all ${files} files`
  }.`;
export const newFileSummary = (title: string) =>
  `New file \`${title}\` — review highlighted lines, then **Accept** to keep the file on disk, or **Undo** to remove it.`;
export const editSummary = (title: string) =>
  `Edits in \`${title}\` — **Accept** to keep, **Undo** to restore the previous buffer.`;

export const thinkingHint =
  'Try turning off **Extended thinking** in Connect model settings, or choose a different Claude model.';
export const corsNote =
  'If you are in a web browser (not the desktop app), the Anthropic call may be blocked by CORS — run the **desktop** build to use the HTTP bridge.';

/** A text followed by a note after a blank line. */
export const withNote = (text: string, note: string) => `${text}\n\n${note}`;
