// The workbench's Compile button, which follows the active file's text.
import { useCallback } from 'react';
import { Button } from '../../frame';
import { useIdeWorkspaceSelector } from '../../workspace';
import type { WorkspaceState } from '../../workspace';
import { activeTabOf, compileButtonState } from './workbenchRules';

type CompileState = ReturnType<typeof compileButtonState>;
const sameCompileState = (a: CompileState, b: CompileState) =>
  a === b || (a !== null && b !== null && a.disabled === b.disabled && a.tooltip === b.tooltip);

/** Compile, for a Python file: enabled while its text holds the strategy's functions (it follows each edit). */
export function CompileButton({ busy, onCompile }: { busy: boolean; onCompile(): Promise<void> }) {
  const compile = useIdeWorkspaceSelector(
    useCallback((state: WorkspaceState) => compileButtonState(activeTabOf(state), busy), [busy]),
    sameCompileState,
  );
  if (compile === null) return null;
  return (
    <Button
      size="xs"
      variant="secondary"
      label="Compile runnable bundle"
      aria-label="Compile runnable bundle"
      title={compile.tooltip}
      disabled={compile.disabled}
      onClick={() => void onCompile()}
    >
      Compile
    </Button>
  );
}
