// What the editor asks of the IDE around it besides the workspace: the output panel (Format Document writes
// there) and the IDE packages (their names and the completion index feed the completions). The IDE page binds
// them to its output and packages; without a binding nothing is written and no packages are known.

import { createContext, useContext, type ReactNode } from 'react';

export type OutputLineVariant = 'default' | 'error';

export interface IdeEditorOutput {
  appendOutputLine(text: string, options?: { variant?: OutputLineVariant }): void;
  clearOutput(): void;
}

/** Dotted module path to the names it offers, as the engine's completion index gives them. */
export type CompletionModules = Readonly<Record<string, readonly string[]>>;

export interface IdeEditorServices {
  output: IdeEditorOutput;
  packageNames: readonly string[];
  completionModules: CompletionModules;
}

const unbound: IdeEditorServices = {
  output: { appendOutputLine: () => undefined, clearOutput: () => undefined },
  packageNames: [],
  completionModules: {},
};

const IdeEditorServicesContext = createContext<IdeEditorServices>(unbound);

export function IdeEditorServicesProvider({ value, children }: { value: IdeEditorServices; children?: ReactNode }) {
  return <IdeEditorServicesContext.Provider value={value}>{children}</IdeEditorServicesContext.Provider>;
}

export const useIdeEditorServices = (): IdeEditorServices => useContext(IdeEditorServicesContext);
