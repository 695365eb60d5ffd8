// The Test results view of the workbench: for the active file, optimisation runs, progress notes, the failure
// text or the result of a single backtest. It only reads the tab's test entry.
import { useEffect, useState } from 'react';
import { Tabs, isObject } from '../../frame';
import { BacktestResultView } from './BacktestResultView';
import {
  keptRunSelection,
  optimizationHeader,
  optimizationStatus,
  paneView,
  runLabel,
  runTabLabel,
  shownRunIndex,
  type ResultRun,
} from './paneRules';

export interface TestResultsPaneProps {
  fileTitle: string;
  entry: unknown;
  resultsPaneVisible: boolean;
}

const headerClass = 'shrink-0 text-sm font-semibold text-text-primary';
const centredClass = 'flex flex-1 flex-col items-center justify-center gap-1 p-6 text-center text-sm text-text-secondary';
const errorTextClass = 'min-h-0 flex-1 overflow-auto font-mono text-xs break-words whitespace-pre-wrap text-error';

export function TestResultsPane({ fileTitle, entry, resultsPaneVisible }: TestResultsPaneProps) {
  const view = paneView(entry, fileTitle);
  switch (view.kind) {
    case 'empty':
      return (
        <section aria-label="Test results" className="flex h-full min-h-0 flex-col gap-2">
          <h2 className={headerClass}>{view.header}</h2>
          <p className={centredClass}>
            <span>
              No backtest result for this file yet. Run <strong>Test</strong> from the toolbar.
            </span>
          </p>
        </section>
      );
    case 'optimization':
      return (
        <OptimizationResultsView
          fileTitle={fileTitle}
          runs={view.runs}
          geneticSummary={view.geneticSummary}
          stoppedEarly={view.stoppedEarly}
          inProgressNote={view.inProgressNote}
          resultsPaneVisible={resultsPaneVisible}
        />
      );
    case 'optimizationRunning':
      return (
        <section
          aria-label={view.genetic ? 'Genetic optimization running' : 'Optimization running'}
          className="flex h-full min-h-0 flex-col gap-2"
        >
          <h2 className={headerClass}>{view.header}</h2>
          <div className={centredClass}>
            {view.lines.map((line) => (
              <p key={line}>{line}</p>
            ))}
          </div>
        </section>
      );
    case 'running':
      return (
        <section aria-label="Test results running" className="flex h-full min-h-0 flex-col gap-2">
          <h2 className={headerClass}>{view.header}</h2>
          <p className={centredClass}>Results Loading, Waiting for engine…</p>
        </section>
      );
    case 'error':
      return (
        <section aria-label="Test results error" className="flex h-full min-h-0 flex-col gap-2">
          <h2 className={headerClass}>{view.header}</h2>
          <pre className={errorTextClass}>{view.error}</pre>
        </section>
      );
    case 'success':
      return (
        <section aria-label="Test results" className="flex h-full min-h-0 flex-col gap-2">
          <h2 className={headerClass}>{view.header}</h2>
          <div className="min-h-0 flex-1">
            <BacktestResultView
              success={view.success}
              persistCollapsibleState
              resultsPaneVisible={resultsPaneVisible}
              reportTitle={view.reportTitle}
            />
          </div>
        </section>
      );
    default:
      return null;
  }
}

export interface OptimizationResultsViewProps {
  fileTitle: string;
  runs: readonly ResultRun[];
  geneticSummary?: Record<string, unknown> | null;
  stoppedEarly?: boolean;
  inProgressNote?: string | null;
  resultsPaneVisible: boolean;
}

/** The runs of an optimisation, a tab each; the selection is by position. */
export function OptimizationResultsView({
  fileTitle,
  runs,
  geneticSummary = null,
  stoppedEarly = false,
  inProgressNote = null,
  resultsPaneVisible,
}: OptimizationResultsViewProps) {
  const [selected, setSelected] = useState('0');
  useEffect(() => {
    setSelected((current) => keptRunSelection(current, runs.length));
  }, [runs]);
  const index = shownRunIndex(selected, runs.length);
  const run = runs[index];
  const label = runLabel(run);
  const title = fileTitle.trim();
  const status = optimizationStatus(stoppedEarly, geneticSummary, inProgressNote);
  const panelName = label || `Optimization run ${index + 1}`;

  let panel;
  if (isObject(run) && typeof run.error === 'string' && run.error !== '') {
    panel = (
      <>
        <RunLabelStrip label={label} />
        <pre className={errorTextClass}>{run.error}</pre>
      </>
    );
  } else if (isObject(run) && isObject(run.success)) {
    panel = (
      <BacktestResultView
        key={index}
        success={run.success}
        persistCollapsibleState={false}
        resultsPaneVisible={resultsPaneVisible}
        chartToolbarTrailing={label}
        reportTitle={label || title || `Optimization run ${index + 1}`}
      />
    );
  } else {
    panel = (
      <>
        <RunLabelStrip label={label} />
        <p className={centredClass}>No result for this run.</p>
      </>
    );
  }

  return (
    <section aria-label="Optimization results" className="flex h-full min-h-0 flex-col gap-2">
      <div className="flex shrink-0 flex-wrap items-baseline justify-between gap-2">
        <h2 className={headerClass}>{optimizationHeader(fileTitle, runs.length, geneticSummary)}</h2>
        <p role="status" aria-live="polite" className="text-xs text-text-secondary">
          {status}
        </p>
      </div>
      <div className="shrink-0 overflow-x-auto">
        <Tabs
          items={runs.map((item, i) => ({ key: String(i), label: runTabLabel(item, i) }))}
          variant="border"
          size="xs"
          activeKey={String(index)}
          onChange={setSelected}
        />
      </div>
      <div role="tabpanel" aria-label={panelName} className="flex min-h-0 flex-1 flex-col gap-2">
        {panel}
      </div>
    </section>
  );
}

/** The whole run label, right-aligned above a run without a chart. */
export function RunLabelStrip({ label }: { label: string }) {
  const text = label.trim();
  if (text === '') return null;
  return (
    <div
      title={text}
      className="max-h-[5rem] shrink-0 overflow-auto text-right font-mono text-[11px] break-words whitespace-pre-wrap text-text-secondary"
    >
      {text}
    </div>
  );
}
