// Applies the file steps of one answer to the IDE workspace, in answer order. Each workspace operation returns
// fresh lists, which the later steps and the disk sync read; the run's own lists show the workspace as it was
// when the run began. A step that cannot run ends the batch with a note; the steps before it stay applied.

import type { IdeFolder, IdeTab } from '../../ide';
import { resolveWorkspaceFile } from '../core/mentions';
import { addedLineNumbers, type AssistantAction } from '../core/replyProtocol';
import type { AssistantTurnRequest, PendingEditKind, PendingFileEdit } from './turnTypes';
import {
  couldNotCreateNote,
  createStepStatus,
  editActiveStepStatus,
  editFileStepStatus,
  editSummary,
  fileNotFoundNote,
  newFileSummary,
  noActiveFileNote,
  refusedPathNote,
  severalChangesSummary,
  stepStatus,
} from './turnTexts';

export const untitledFileName = 'untitled.py';

/** A step's file name cut at "/" or "\", empty segments dropped: the folders (trimmed, lower case) and the name. */
export function splitFileName(fileName: string): { folders: string[]; name: string } {
  const segments = fileName.split(/[/\\]/).filter((segment) => segment !== '');
  const last = segments.length > 0 ? (segments[segments.length - 1] ?? '').trim() : '';
  return {
    folders: segments.slice(0, -1).map((segment) => segment.trim().toLowerCase()),
    name: last === '' ? untitledFileName : last,
  };
}

const controlCharacter = /[\u0000-\u001f\u007f]/;

/**
 * The number of the first step whose file name could reach outside the workspace folder ("." or ".." as a
 * segment, or a control character anywhere), or undefined when every step is safe.
 */
export function firstHostileStep(actions: readonly AssistantAction[]): number | undefined {
  const index = actions.findIndex((action) => {
    const fileName = action.fileName ?? '';
    if (controlCharacter.test(fileName)) return true;
    return fileName.split(/[/\\]/).some((segment) => {
      const trimmed = segment.trim();
      return trimmed === '.' || trimmed === '..';
    });
  });
  return index === -1 ? undefined : index + 1;
}

export { refusedPathNote };

interface LastStep {
  tabId: string | null;
  beforeContent: string;
  kind: PendingEditKind;
  title: string;
  lines: number[];
}

export type StepsOutcome =
  | { applied: true; tabs: readonly IdeTab[]; folders: readonly IdeFolder[]; pending: Omit<PendingFileEdit, 'id'> }
  | { applied: false; note: string };

const orFirstLine = (lines: number[]) => (lines.length > 0 ? lines : [1]);

export function applySteps(request: AssistantTurnRequest, actions: readonly AssistantAction[]): StepsOutcome {
  let tabs = request.tabs;
  let folders = request.folders;
  let last: LastStep = { tabId: null, beforeContent: '', kind: 'edit', title: '', lines: [1] };
  const total = actions.length;

  const show = (tabId: string, lines: number[]) => {
    request.handleSelect(tabId, { goToLine1: lines[0] });
    request.setAiLineHighlight({ tabId, lineNumbers1: lines });
  };

  const edit = (target: IdeTab, content: string) => {
    // The text the editor holds now, typing during the turn included, is what the step replaces.
    const live = request.currentTabs?.().find((tab) => tab.tabId === target.tabId);
    const before = typeof (live ?? target).content === 'string' ? (live ?? target).content : '';
    const lines = orFirstLine(addedLineNumbers(before, content));
    const snapshots = request.updateTabContentForAi(target.tabId, content);
    tabs = snapshots.tabsSnapshot;
    folders = snapshots.foldersSnapshot;
    last = { tabId: target.tabId, beforeContent: before, kind: 'edit', title: target.title, lines };
    show(target.tabId, lines);
  };

  for (const [offset, action] of actions.entries()) {
    const step = offset + 1;
    if (action.type === 'create') {
      request.setWorkStatus(stepStatus(createStepStatus, step, total));
      const { folders: folderPath, name } = splitFileName(action.fileName ?? '');
      const folderId =
        folderPath.length > 0 ? request.ensureFolderPathFromRoot(folderPath) : (request.activeTab?.folderId ?? null);
      const created = request.saveTabAsCopy(name, action.content, folderId);
      if (!created) return { applied: false, note: couldNotCreateNote(step, name) };
      tabs = created.tabsSnapshot;
      folders = created.foldersSnapshot;
      const lines = orFirstLine(addedLineNumbers('', action.content));
      last = { tabId: created.tabId, beforeContent: '', kind: 'create', title: name, lines };
      show(created.tabId, lines);
    } else if (action.type === 'edit_active') {
      request.setWorkStatus(stepStatus(editActiveStepStatus, step, total));
      const id = request.activeTabId;
      const target =
        id === null
          ? undefined
          : (tabs.find((tab) => tab.tabId === id) ?? (request.activeTab?.tabId === id ? request.activeTab : undefined));
      if (!target) return { applied: false, note: noActiveFileNote(step) };
      edit(target, action.content);
    } else {
      request.setWorkStatus(stepStatus(editFileStepStatus, step, total));
      const fileName = (action.fileName ?? '').trim();
      const target = resolveWorkspaceFile(fileName, tabs, folders);
      if (!target) return { applied: false, note: fileNotFoundNote(step, fileName) };
      edit(target, action.content);
    }
  }

  const summary =
    total > 1
      ? severalChangesSummary(total, last.title)
      : last.kind === 'create'
        ? newFileSummary(last.title)
        : editSummary(last.title);
  return {
    applied: true,
    tabs,
    folders,
    pending: { kind: last.kind, tabId: last.tabId ?? '', beforeContent: last.beforeContent, fileTitle: last.title, summary },
  };
}
