// Completion timings for the editor benchmark: the sources the editor queries after a dot with a large
// completion index loaded, and the rebuild of an editor's completion data when an index arrives.

import { CompletionContext, type CompletionResult, type CompletionSource } from '@codemirror/autocomplete';
import { EditorState, type Extension } from '@codemirror/state';
import { ideEditorExtensions } from '../ide';

/** An index of `modules` modules of `names` names each; numpy is one of them. */
export function syntheticCompletionIndex(modules: number, names: number): Record<string, string[]> {
  const index: Record<string, string[]> = {};
  for (let m = 0; m < modules; m++) {
    const key = m === 0 ? 'numpy' : `module_${m}`;
    index[key] = Array.from({ length: names }, (_, n) => `${key}_name_${String(n).padStart(5, '0')}`);
  }
  return index;
}

const workspace = {
  rootModules: ['main', 'helpers'],
  folderNames: ['strategies', 'strategies.trend'],
  folderMembersMap: { strategies: ['trend', 'mean_revert'], 'strategies.trend': ['cross'] },
};

/** Runs every completion source at the end of the text; answers the time and the number of options. */
function completeAtEnd(text: string, extensions: Extension): { ms: number; options: number } {
  const state = EditorState.create({ doc: text, selection: { anchor: text.length }, extensions });
  const context = new CompletionContext(state, text.length, false);
  const started = performance.now();
  let options = 0;
  for (const source of state.languageDataAt<CompletionSource>('autocomplete', text.length)) {
    const result = source(context) as CompletionResult | null;
    options += result?.options.length ?? 0;
  }
  return { ms: performance.now() - started, options };
}

/**
 * Times the completion after `typed` (the last line of the text) with the index loaded, each run on another
 * line so that no run reuses the member list of the one before.
 */
export function completionTimes(head: string, typed: string, modules: number, names: number, runs: number) {
  const extensions = ideEditorExtensions({
    completionModules: syntheticCompletionIndex(modules, names),
    installedPackageNames: ['numpy', 'pandas'],
    workspaceCompletionData: workspace,
  });
  const times: number[] = [];
  let options = 0;
  for (let run = 0; run < runs; run++) {
    const measured = completeAtEnd(`${head}${'\n'.repeat(run + 1)}${typed}`, extensions);
    times.push(measured.ms);
    options = measured.options;
  }
  return { times, options };
}

/** Times building an editor's extensions, completion module map included, around a fresh index. */
export function indexMergeTimes(modules: number, names: number, runs: number): number[] {
  const times: number[] = [];
  for (let run = 0; run < runs; run++) {
    const index = syntheticCompletionIndex(modules, names);
    const started = performance.now();
    ideEditorExtensions({ completionModules: index, installedPackageNames: ['numpy'], workspaceCompletionData: workspace });
    times.push(performance.now() - started);
  }
  return times;
}
