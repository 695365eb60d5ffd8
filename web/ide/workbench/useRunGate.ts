// The run disclaimer in front of Run, Debug Run and a backtest submission: each waits while the disclaimer is
// open and starts once it is acknowledged (at once when the user chose to skip it). The Disclaimer menu opens
// it for reading only.
import { useCallback, useRef, useState } from 'react';
import { isRunDisclaimerSkipped, type PendingRunAction } from './workbenchRules';

export interface RunGateStarts {
  startScriptRun(): Promise<void>;
  submitBacktest(submission: unknown): Promise<void>;
}

export function useRunGate({ startScriptRun, submitBacktest }: RunGateStarts) {
  const [disclaimer, setDisclaimer] = useState<'run' | 'info' | null>(null);
  const [pendingRunAction, setPendingRunAction] = useState<PendingRunAction>({ kind: 'none' });
  // The debugger's start waits here while the run disclaimer is open.
  const debugStartRef = useRef<(() => void) | null>(null);

  const hold = useCallback((action: PendingRunAction) => {
    setPendingRunAction(action);
    setDisclaimer('run');
  }, []);

  const requestRun = useCallback(() => {
    if (isRunDisclaimerSkipped()) void startScriptRun();
    else hold({ kind: 'run' });
  }, [hold, startScriptRun]);

  const requestBacktest = useCallback(
    (submission: unknown) => {
      if (isRunDisclaimerSkipped()) void submitBacktest(submission);
      else hold({ kind: 'backtest', submission });
    },
    [hold, submitBacktest],
  );

  const requestDebugRun = useCallback(
    (start: () => void) => {
      debugStartRef.current = start;
      hold({ kind: 'debugRun' });
    },
    [hold],
  );

  const acknowledge = useCallback(() => {
    const action = pendingRunAction;
    setPendingRunAction({ kind: 'none' });
    if (action.kind === 'run') void startScriptRun();
    else if (action.kind === 'debugRun') debugStartRef.current?.();
    else if (action.kind === 'backtest' && action.submission != null) void submitBacktest(action.submission);
  }, [pendingRunAction, startScriptRun, submitBacktest]);

  const close = useCallback(() => {
    setDisclaimer(null);
    setPendingRunAction({ kind: 'none' });
  }, []);

  const showDisclaimer = useCallback(() => setDisclaimer('info'), []);

  return { disclaimer, requestRun, requestBacktest, requestDebugRun, acknowledge, close, showDisclaimer };
}
