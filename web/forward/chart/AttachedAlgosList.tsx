// The chips of the strategies attached to a chart tab: each names the algo with its parameter values, is
// tinted by its forward run's state, and offers settings, restart and removal (which stops the run).
import { useState } from 'react';
import { Button, CloseIcon, isObject, joinClassNames, Modal, Refresh, Trash } from '../../frame';
import { AlgoChipStyles, type AttachedAlgo } from '../../markets';
import { stopForwardRun } from '../hub/hubInstance';
import { useEngineLostAt, useEngineUnreachableText } from '../hub/engineLink';
import { useChartTabStore } from '../../markets';

export interface AttachedAlgosListProps {
  chartTabId: string | null;
  algos?: readonly AttachedAlgo[];
  onClickAlgo?(algoId: string): void;
  onRefreshAlgo?(algoId: string): void;
  refreshingAlgoId?: string | null;
  /** Sends the hub's stop for a run (the page's hub unless a test gives another). */
  stopRun?(runId: string): void;
  /** When the engine was lost (null: reachable); the page's hub unless a test gives it. */
  engineLostAtMs?: number | null;
}

const byBase = new Intl.Collator(undefined, { sensitivity: 'base' });

/** The name, then the parameter values sorted by parameter name ignoring case: "trend (10, true, 30)". */
export function algoChipLabel(label: unknown, forwardParams: unknown): string {
  const name = (typeof label === 'string' ? label.trim() : '') || 'algo';
  const params = isObject(forwardParams) ? forwardParams : {};
  const texts = Object.keys(params)
    .sort((a, b) => byBase.compare(a, b))
    .map((key) => {
      const entry = params[key];
      const value = entry !== null && typeof entry === 'object' ? (entry as Record<string, unknown>).value : entry;
      return value === undefined || value === null ? '' : String(value).trim();
    })
    .filter((text) => text !== '');
  return texts.length === 0 ? name : `${name} (${texts.join(', ')})`;
}

export type AlgoChipState = 'unreachable' | 'error' | 'running' | 'idle';

/**
 * A run marked active while the engine is lost is unreachable, whatever else it says; then an error text wins
 * over running; running needs `forwardRunActive` exactly true.
 */
export function algoChipState(
  algo: Pick<AttachedAlgo, 'forwardRunActive' | 'forwardRunError'>,
  engineLost = false,
): AlgoChipState {
  if (engineLost && algo.forwardRunActive === true) return 'unreachable';
  if (typeof algo.forwardRunError === 'string' && algo.forwardRunError.trim() !== '') return 'error';
  return algo.forwardRunActive === true ? 'running' : 'idle';
}

/** The chip's tooltip lines: label, bundle path, then the unreachable text, the error or the running status. */
export function algoChipTooltip(algo: AttachedAlgo, label: string, unreachableText: string | null = null): string {
  const lines = [label];
  if (algo.bundlePath) lines.push(algo.bundlePath);
  const state = algoChipState(algo, unreachableText !== null);
  if (state === 'unreachable') lines.push(`Status: ${unreachableText}`);
  else if (state === 'error') lines.push(`Error: ${String(algo.forwardRunError).trim()}`);
  else if (state === 'running') lines.push('Status: Running');
  return lines.join('\n');
}

interface PendingRemoval {
  index: number;
  algoId: string;
  label: string;
}

export function AttachedAlgosList({
  chartTabId,
  algos = [],
  onClickAlgo,
  onRefreshAlgo,
  refreshingAlgoId = null,
  stopRun = stopForwardRun,
  engineLostAtMs,
}: AttachedAlgosListProps) {
  const removeAlgoAt = useChartTabStore((s) => s.removeChartTabOrvantelixAlgoAt);
  const [pending, setPending] = useState<PendingRemoval | null>(null);
  const hubLostAt = useEngineLostAt();
  const lostAt = engineLostAtMs === undefined ? hubLostAt : engineLostAtMs;
  const unreachableText = useEngineUnreachableText(lostAt);
  if (!chartTabId || algos.length === 0) return null;

  const confirmRemoval = () => {
    if (!pending || !chartTabId) return;
    stopRun(pending.algoId);
    removeAlgoAt(chartTabId, pending.index);
    setPending(null);
  };

  return (
    <>
      <div role="group" aria-label="Attached algos" className={AlgoChipStyles.wrap}>
        {algos.map((algo, index) => {
          const label = algoChipLabel(algo.label, algo.forwardParams);
          const state = algoChipState(algo, lostAt !== null);
          const refreshing = refreshingAlgoId !== null && String(refreshingAlgoId) === String(algo.id);
          return (
            <div
              key={`${algo.id}:${index}`}
              data-testid="attached-algo-chip"
              data-state={state}
              title={algoChipTooltip(algo, label, lostAt === null ? null : unreachableText)}
              className={joinClassNames(
                AlgoChipStyles.chip,
                state === 'running' && AlgoChipStyles.chipRunning,
                (state === 'error' || state === 'unreachable') && AlgoChipStyles.chipError,
              )}
            >
              {onRefreshAlgo && (
                <button
                  type="button"
                  className={AlgoChipStyles.refresh}
                  aria-label={`Restart ${label} forward run`}
                  title="Restart forward run with same parameters"
                  disabled={refreshing}
                  onClick={(event) => {
                    event.stopPropagation();
                    onRefreshAlgo(algo.id);
                  }}
                >
                  <Refresh
                    size={14}
                    className={refreshing ? AlgoChipStyles.refreshIconSpinning : AlgoChipStyles.refreshIcon}
                  />
                </button>
              )}
              <button
                type="button"
                className={joinClassNames(AlgoChipStyles.chipMain, 'cursor-pointer')}
                aria-label={label}
                onClick={() => onClickAlgo?.(algo.id)}
              >
                <span className={AlgoChipStyles.label}>{label.toUpperCase()}</span>
                {state === 'unreachable' ? (
                  <span data-testid="engine-unreachable" className="ml-1 text-[10px] whitespace-nowrap">
                    {unreachableText}
                  </span>
                ) : null}
              </button>
              <button
                type="button"
                className={AlgoChipStyles.close}
                aria-label={`Remove ${label}`}
                onClick={(event) => {
                  event.stopPropagation();
                  setPending({ index, algoId: algo.id, label });
                }}
              >
                <CloseIcon className={AlgoChipStyles.closeIcon} />
              </button>
            </div>
          );
        })}
      </div>
      <Modal
        open={pending !== null}
        onClose={() => setPending(null)}
        size="sm"
        intent="destructive"
        icon={<Trash size={24} />}
        title="Remove algo from chart?"
        description={`"${pending?.label ?? ''}" will be detached from this chart. Any active forward run for it will be stopped.`}
        footer={
          <>
            <Button variant="secondary" onClick={() => setPending(null)}>
              Cancel
            </Button>
            <Button variant="primary" style={{ background: 'var(--color-error)' }} onClick={confirmRemoval}>
              Remove
            </Button>
          </>
        }
      />
    </>
  );
}
