// The forward-run side as the markets feature sees it. The markets never import that feature: its router
// hands its services in here at start. An empty slot does nothing and draws nothing.

import type { ComponentType, ReactNode } from 'react';
import type { AttachedAlgo, ChartTab } from '../tabs/chartTabModel';
import type { ChartTabStoreState } from '../tabs/chartTabStore';

type ChartTabAlgoActions = Pick<
  ChartTabStoreState,
  'appendChartTabOrvantelixAlgo' | 'patchChartTabOrvantelixAlgoById' | 'setOrvantelixAlgoForwardRunActive'
>;

/** A frame of the forward-run hub. */
export interface HubFrame {
  type?: string;
  run_id?: string;
  symbol?: string;
  symbols?: string[];
  timeframe_ui?: string;
  bar?: { t: string | number; o: number; h: number; l: number; c: number; v: number };
  price?: number;
  t?: string | number;
  [field: string]: unknown;
}

export interface RunEvent {
  [field: string]: unknown;
}

/** The global store of run events (its last 500 entries). */
export interface RunEventLogStoreLike {
  getState(): { logs: RunEvent[]; clear(): void };
  /** Called on every change of the log; gives back its unsubscribe (a zustand store's own `subscribe`). */
  subscribe?(listener: () => void): () => void;
}

export interface AttachedAlgosListProps {
  chartTabId: string;
  algos: AttachedAlgo[];
  onClickAlgo?(algoId: string): void;
  onRefreshAlgo?(algoId: string): void;
  refreshingAlgoId?: string | null;
}

export interface ForwardAlgoSettings {
  forwardParams: Record<string, { type: string; value: string }>;
  fundamentalsPaths?: string[];
  includeFactors?: true;
  timerIntervalMs?: number | null;
}

export interface ForwardTestAlgoModalProps {
  open: boolean;
  algoPath: string;
  savedForwardParams?: Record<string, { type: string; value: string }>;
  savedFundamentalsPaths?: string[];
  savedIncludeFactors?: boolean;
  savedTimerIntervalMs?: number | null;
  onClose(): void;
  onApply(settings: ForwardAlgoSettings): void;
}

/** What the forward-run part hands back to the chart that hosts it (the algo chips and the algo picker). */
export interface ChartForwardRunHandlers {
  onPickAlgo?(entry: { fullPath: string }): void;
  onClickAlgo?(algoId: string): void;
  onRefreshAlgo?(algoId: string): void;
  refreshingAlgoId?: string | null;
}

/** The chart's serial task queue: each task runs after every earlier one settled; a failure ends no chain. */
export type ChartTaskQueue = (task: () => Promise<unknown> | unknown) => Promise<void>;

/** What the main price chart hands its forward-run part. */
export interface ChartForwardRunProps {
  tabId: string | null;
  symbol: string;
  timeframe: string;
  algos: AttachedAlgo[];
  children?: ReactNode;
  appendChartTabOrvantelixAlgo?: ChartTabAlgoActions['appendChartTabOrvantelixAlgo'];
  patchChartTabOrvantelixAlgoById?: ChartTabAlgoActions['patchChartTabOrvantelixAlgoById'];
  setOrvantelixAlgoForwardRunActive?: ChartTabAlgoActions['setOrvantelixAlgoForwardRunActive'];
  enqueue?: ChartTaskQueue;
  /** The last timeframe and symbol the part has seen; it keeps them up to date itself. */
  lastSeen?: { timeframe: string; symbol: string | null };
  /** The part hands its handlers here whenever they change. */
  onHandlers?(handlers: ChartForwardRunHandlers): void;
  [field: string]: unknown;
}

export interface ForwardRunServices {
  connectForwardHub(): Promise<void>;
  startChartWatch(payload: unknown): void;
  stopChartWatch(): void;
  addRunListener(runId: string, callback: (frame: HubFrame) => void): void;
  removeRunListener(runId: string, callback: (frame: HubFrame) => void): void;
  onHubReconnect(callback: () => void): () => void;
  symbolsMatch(a: unknown, b: unknown): boolean;
  frameMatchesSymbol(frame: HubFrame, symbol: unknown): boolean;
  /** When the hub lost its engine, or null while it is reachable; follows the hub (a React hook). */
  useEngineLostAt(): number | null;
  reloadChartTabs(
    setChartTabs: (tabs: ChartTab[]) => void,
    setActiveChartTabId: (id: string | null) => void,
    isCancelled: () => boolean,
  ): Promise<void>;
  armForwardRestore(): void;
  onChartStreamReady(chart: { symbol: string; timeframe: string }): void;
  cancelPendingRestore(): void;
  retryRestoreAfterAccounts(): void;
  RunEventLogStore: RunEventLogStoreLike;
  AttachedAlgosList: ComponentType<AttachedAlgosListProps>;
  ForwardTestAlgoModal: ComponentType<ForwardTestAlgoModalProps>;
  ForwardRunLogsPanel: ComponentType;
  ChartForwardRunPart: ComponentType<ChartForwardRunProps>;
}

let services: Partial<ForwardRunServices> = {};

/** Hands in the forward-run side's services; later calls replace what they give. */
export function provideForwardRunServices(given: Partial<ForwardRunServices>): void {
  services = { ...services, ...given };
}

/** The services handed in so far (an empty object when none). */
export function forwardRunServices(): Partial<ForwardRunServices> {
  return services;
}

const engineNeverLost = (): number | null => null;

/**
 * Whether the forward-run side's engine is lost now (a React hook): no run may look running meanwhile. The slot
 * is filled before the first render, so the hook called is the same one on every render.
 */
export function useForwardEngineLost(): boolean {
  const useEngineLostAt = services.useEngineLostAt ?? engineNeverLost;
  return useEngineLostAt() !== null;
}

/** Empties the slot (tests). */
export function clearForwardRunServices(): void {
  services = {};
}
