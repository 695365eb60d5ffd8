// Takes back the applied steps of one answer, last step first, so that every file it touched holds again
// the exact text it held before (line endings and final line break included) and every file it created is gone.

import type { AppliedStep, TurnWorkspaceOperations } from './turnTypes';

export type UndoOperations = Pick<TurnWorkspaceOperations, 'deleteTab' | 'updateTabContent'>;

export function undoSteps(steps: readonly AppliedStep[], workspace: UndoOperations): void {
  for (const step of [...steps].reverse()) {
    if (step.kind === 'create') workspace.deleteTab(step.tabId);
    else workspace.updateTabContent(step.tabId, step.beforeContent);
  }
}

/** The number of different files the steps touched. */
export const filesTouched = (steps: readonly AppliedStep[]): number => new Set(steps.map((step) => step.tabId)).size;
