// The Run button's flow: the active file's live text runs once, its output streams into the output panel,
// and the run settles there with one closing line when it says nothing else.

import { errorToMessage, friendlyErrorMessage } from '../../frame';
import { type LogPlot } from '../../workspace';
import { flatModuleFilename } from '../../workspace';
import type { IdeFolder, IdeTab } from '../../workspace';
import {
  RUN_ABORTED,
  runScriptSocket,
  type RunModule,
  type ScriptRunOptions,
  type ScriptRunResult,
} from './runScriptSocket';

export const RUN_STOPPED_TEXT = 'Run stopped by user.';
export const NO_OUTPUT_TEXT = '(no output)';

/** The entry and every tab of the workspace as run modules; nothing without tabs or an active tab. */
export function workspaceRunModules(
  tabs: readonly IdeTab[],
  folders: readonly IdeFolder[],
  activeTabId: string | null,
  liveText: string,
): { entryFilename: string; workspaceModules: RunModule[] } | null {
  const active = tabs.find((tab) => tab.tabId === activeTabId);
  if (tabs.length === 0 || active === undefined) return null;
  return {
    entryFilename: flatModuleFilename(active, folders).trim(),
    workspaceModules: tabs.map((tab) => ({
      filename: flatModuleFilename(tab, folders),
      content: tab.tabId === active.tabId ? liveText : typeof tab.content === 'string' ? tab.content : '',
    })),
  };
}

export interface RunOutput {
  appendOutputLine(text: string, options?: { variant?: 'default' | 'error' }): void;
  appendOutputPlot(plot: LogPlot): void;
  clearOutput(): void;
}

export interface ScriptRunFlowInput {
  code: string;
  modules: { entryFilename: string; workspaceModules: RunModule[] } | null;
  output: RunOutput;
  /** The Stop control's signal: an abort ends the run as stopped by the user. */
  signal?: AbortSignal;
  run?(code: string, options: ScriptRunOptions): Promise<ScriptRunResult>;
}

/** Runs the script and writes its output and closing line; never throws. */
export async function runScriptFlow(input: ScriptRunFlowInput): Promise<void> {
  const { output } = input;
  output.clearOutput();
  let sawStdout = false;
  let sawStderr = false;
  let sawPlot = false;
  try {
    const run = input.run ?? runScriptSocket;
    const result = await run(input.code, {
      ...(input.modules ?? {}),
      signal: input.signal,
      onStdoutChunk: (text) => {
        sawStdout = true;
        output.appendOutputLine(text);
      },
      onStderrChunk: (text) => {
        sawStderr = true;
        output.appendOutputLine(text, { variant: 'error' });
      },
      onPlot: (plot) => {
        sawPlot = true;
        output.appendOutputPlot(plot);
      },
    });
    const error = 'error' in result ? result.error.trim() : '';
    const exitCode = 'error' in result ? undefined : result.exitCode;
    if (error === RUN_ABORTED) {
      output.appendOutputLine(RUN_STOPPED_TEXT);
    } else if (error !== '') {
      output.appendOutputLine(friendlyErrorMessage(error, { fallback: 'Run failed.' }), { variant: 'error' });
    } else if (exitCode !== undefined && exitCode !== 0 && !sawStderr) {
      output.appendOutputLine(`(exit code ${exitCode})`, { variant: 'error' });
    } else if (!sawStdout && !sawStderr && !sawPlot) {
      output.appendOutputLine(NO_OUTPUT_TEXT);
    }
  } catch (exception) {
    output.appendOutputLine(`Run failed: ${errorToMessage(exception, 'Run failed.')}`, { variant: 'error' });
  }
}
