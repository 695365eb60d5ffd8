// The editor of the active file with the notice above a file that is not written to its folder.
import { useCallback } from 'react';
import { IdeCodeEditor, type IdeCodeEditorProps } from '../editor/IdeCodeEditor';
import type { IdeTab } from '../../workspace';
import { useIdeWorkspaceSelector } from '../../workspace';
import type { WorkspaceState } from '../../workspace';

/** What the editor says above a file that is not written to its folder, or null for one that is. */
export function fileNotice(tab: IdeTab | undefined): { text: string; readOnly: boolean } | null {
  if (tab === undefined) return null;
  if (tab.readOnly === true)
    return {
      text: 'Read-only: this file is not UTF-8 text, could not be read, or shares its place on disk with another file. It is never written.',
      readOnly: true,
    };
  // Still editable: turning an editor read-only under the user's fingers would drop what is being typed.
  if (tab.unwritable !== undefined)
    return {
      text: `This file could not be saved to the workspace folder (${tab.unwritable}). Your text is kept in the IDE and saved again with your next edit or "Sync from disk".`,
      readOnly: false,
    };
  return null;
}

const sameNotice = (a: ReturnType<typeof fileNotice>, b: ReturnType<typeof fileNotice>) =>
  a === b || (a !== null && b !== null && a.text === b.text && a.readOnly === b.readOnly);

/** The editor of the active file, given the file's text as it is now: a keystroke redraws it alone. */
export function ActiveFileEditor(props: Omit<IdeCodeEditorProps, 'value'>) {
  const { tabId } = props;
  const value = useIdeWorkspaceSelector(
    useCallback((state: WorkspaceState) => state.tabs.find((tab) => tab.tabId === tabId)?.content ?? '', [tabId]),
  );
  const notice = useIdeWorkspaceSelector(
    useCallback((state: WorkspaceState) => fileNotice(state.tabs.find((tab) => tab.tabId === tabId)), [tabId]),
    sameNotice,
  );
  return (
    <div className="flex h-full min-h-0 flex-col">
      {notice === null ? null : (
        <div role="status" className="border-b border-border-subtle px-3 py-1 text-xs text-warning">
          {notice.text}
        </div>
      )}
      <div className="min-h-0 flex-1">
        <IdeCodeEditor {...props} value={value} readOnly={notice?.readOnly === true} />
      </div>
    </div>
  );
}
