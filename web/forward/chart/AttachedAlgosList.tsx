// The chips of the strategies attached to a chart tab: each names the algo with its parameter values, is
// tinted by its forward run's state, and offers settings, restart and removal (which stops the run).
import { useState } from 'react';
import { Refresh, Trash } from 'iconsax-react';
import { Button, CloseIcon, Modal, joinClassNames, useAppStore, type AttachedAlgo } from '../../frame';
import { AlgoChipStyles } from '../../markets';
import { stopForwardRun } from '../hub/hubInstance';

export interface AttachedAlgosListProps {
  chartTabId: string | null;
  algos?: readonly AttachedAlgo[];
  onClickAlgo?(algoId: string): void;
  onRefreshAlgo?(algoId: string): void;
  refreshingAlgoId?: string | null;
  /** Sends the hub's stop for a run (the page's hub unless a test gives another). */
  stopRun?(runId: string): void;
}

const byBase = new Intl.Collator(undefined, { sensitivity: 'base' });

/** The name, then the parameter values sorted by parameter name ignoring case: "trend (10, true, 30)". */
export function algoChipLabel(label: unknown, forwardParams: unknown): string {
  const name = (typeof label === 'string' ? label.trim() : '') || 'algo';
  const params =
    forwardParams !== null && typeof forwardParams === 'object' && !Array.isArray(forwardParams)
      ? (forwardParams as Record<string, unknown>)
      : {};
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

export type AlgoChipState = 'error' | 'running' | 'idle';

/** An error text wins over running; running needs `forwardRunActive` exactly true. */
export function algoChipState(algo: Pick<AttachedAlgo, 'forwardRunActive' | 'forwardRunError'>): AlgoChipState {
  if (typeof algo.forwardRunError === 'string' && algo.forwardRunError.trim() !== '') return 'error';
  return algo.forwardRunActive === true ? 'running' : 'idle';
}

/** The chip's tooltip lines: label, bundle path, then the error or the running status. */
export function algoChipTooltip(algo: AttachedAlgo, label: string): string {
  const lines = [label];
  if (algo.bundlePath) lines.push(algo.bundlePath);
  const state = algoChipState(algo);
  if (state === 'error') lines.push(`Error: ${String(algo.forwardRunError).trim()}`);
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
}: AttachedAlgosListProps) {
  const removeAlgoAt = useAppStore((s) => s.removeChartTabOrvantelixAlgoAt);
  const [pending, setPending] = useState<PendingRemoval | null>(null);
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
          const state = algoChipState(algo);
          const refreshing = refreshingAlgoId !== null && String(refreshingAlgoId) === String(algo.id);
          return (
            <div
              key={`${algo.id}:${index}`}
              data-testid="attached-algo-chip"
              data-state={state}
              title={algoChipTooltip(algo, label)}
              className={joinClassNames(
                AlgoChipStyles.chip,
                state === 'running' && AlgoChipStyles.chipRunning,
                state === 'error' && AlgoChipStyles.chipError,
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
