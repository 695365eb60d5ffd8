// Applies the file steps of one answer to the IDE workspace, in answer order. Each workspace operation returns
// fresh lists, which the later steps and the disk sync read; the run's own lists show the workspace as it was
// when the run began. A step that cannot run ends the batch with a note; the steps before it stay applied.

import { type IdeFolder, type IdeTab } from '../../workspace';
import { resolveWorkspaceFile } from '../core/mentions';
import { workspaceTabPath } from '../../workspace';
import { addedLineNumbers, type AssistantAction } from '../core/replyProtocol';
import type { AppliedStep, AssistantTurnRequest, PendingEditKind, PendingFileEdit } from './turnTypes';
import { filesTouched } from './undoSteps';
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
/** A name rooted elsewhere: absolute ("/x", "\\x", "\\\\server\\share"), on a drive ("C:", "C:\\x") or in a home ("~", "~user"). */
const rootedElsewhere = /^(?:[/\\]|[a-z]:|~)/i;

/** Whether a step's file name could reach outside the workspace folder; such a name is refused, never re-rooted. */
export function isHostileFileName(fileName: string): boolean {
  if (controlCharacter.test(fileName)) return true;
  if (rootedElsewhere.test(fileName.trim())) return true;
  return fileName.split(/[/\\]/).some((segment) => {
    const trimmed = segment.trim();
    return trimmed === '.' || trimmed === '..';
  });
}

/** The number of the first step whose file name could reach outside the workspace folder, or undefined. */
export function firstHostileStep(actions: readonly AssistantAction[]): number | undefined {
  const index = actions.findIndex((action) => isHostileFileName(action.fileName ?? ''));
  return index === -1 ? undefined : index + 1;
}

export { refusedPathNote };

/**
 * The tab an edit_file step names. A bare name is looked up as a mention is; a path with folders edits only the
 * file at that path (folders compared without letter case), never a namesake in another folder.
 */
export function resolveStepFile(
  fileName: string,
  tabs: readonly IdeTab[],
  folders: readonly IdeFolder[],
): IdeTab | undefined {
  const { folders: folderPath } = splitFileName(fileName);
  const found = resolveWorkspaceFile(fileName, tabs, folders);
  if (found === undefined || folderPath.length === 0) return found;
  const where = workspaceTabPath(found, folders).toLowerCase().split('/').slice(0, -1).join('/');
  return where === folderPath.map((segment) => segment.toLowerCase()).join('/') ? found : undefined;
}

interface LastStep {
  tabId: string | null;
  beforeContent: string;
  kind: PendingEditKind;
  title: string;
  lines: number[];
}

export type StepsOutcome =
  | { applied: true; tabs: readonly IdeTab[]; folders: readonly IdeFolder[]; pending: Omit<PendingFileEdit, 'id'> }
  | { applied: false; note: string; steps: AppliedStep[] };

const orFirstLine = (lines: number[]) => (lines.length > 0 ? lines : [1]);

export function applySteps(request: AssistantTurnRequest, actions: readonly AssistantAction[]): StepsOutcome {
  let tabs = request.tabs;
  let folders = request.folders;
  let last: LastStep = { tabId: null, beforeContent: '', kind: 'edit', title: '', lines: [1] };
  const total = actions.length;
  const steps: AppliedStep[] = [];
  const record = (step: LastStep & { tabId: string }) => {
    last = step;
    steps.push({ kind: step.kind, tabId: step.tabId, beforeContent: step.beforeContent });
  };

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
    record({ tabId: target.tabId, beforeContent: before, kind: 'edit', title: target.title, lines });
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
      if (!created) return { applied: false, note: couldNotCreateNote(step, name), steps };
      tabs = created.tabsSnapshot;
      folders = created.foldersSnapshot;
      const lines = orFirstLine(addedLineNumbers('', action.content));
      record({ tabId: created.tabId, beforeContent: '', kind: 'create', title: name, lines });
      show(created.tabId, lines);
    } else if (action.type === 'edit_active') {
      request.setWorkStatus(stepStatus(editActiveStepStatus, step, total));
      const id = request.activeTabId;
      const target =
        id === null
          ? undefined
          : (tabs.find((tab) => tab.tabId === id) ?? (request.activeTab?.tabId === id ? request.activeTab : undefined));
      if (!target) return { applied: false, note: noActiveFileNote(step), steps };
      edit(target, action.content);
    } else {
      request.setWorkStatus(stepStatus(editFileStepStatus, step, total));
      const fileName = (action.fileName ?? '').trim();
      const target = resolveStepFile(fileName, tabs, folders);
      if (!target) return { applied: false, note: fileNotFoundNote(step, fileName), steps };
      edit(target, action.content);
    }
  }

  const summary =
    total > 1
      ? severalChangesSummary(total, last.title, filesTouched(steps))
      : last.kind === 'create'
        ? newFileSummary(last.title)
        : editSummary(last.title);
  return {
    applied: true,
    tabs,
    folders,
    pending: {
      kind: last.kind,
      tabId: last.tabId ?? '',
      beforeContent: last.beforeContent,
      fileTitle: last.title,
      summary,
      steps,
    },
  };
}
