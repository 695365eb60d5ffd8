// The forward-run part of a chart: it opens the parameters dialog for a picked bundle or an attached algo,
// attaches or updates the algo on Apply and starts it, restarts one algo from its chip, and re-initializes
// the tab's algos when the chart's timeframe or symbol changes. All its work passes through the chart's
// serial task queue.
import { useCallback, useEffect, useEffectEvent, useMemo, useRef, useState } from 'react';
import { isObject } from '../../frame';
import {
  saveForwardParamDefaults,
  type ChartForwardRunProps,
  newAlgoId,
  normalizeForwardParams,
  type AttachedAlgo,
} from '../../markets';
import { forwardRunEnv, timerIntervalOf, type ForwardRunEnv } from '../hub/forwardRunEnv';
import {
  createChartForwardStarter,
  normalizedFundamentalsPaths,
  savedStartRequest,
  type ChartAlgoActions,
  type ChartStartRequest,
} from './chartForwardRun';
import { ForwardTestAlgoModal } from './ForwardTestAlgoModal';
import type { AlgoRunSettings } from './algoModalModel';
import { ChartTabStore } from '../../markets';

interface DialogState {
  algoPath: string;
  editingAlgoId: string | null;
  savedForwardParams: Record<string, unknown>;
  savedFundamentalsPaths: string[];
  savedTimerIntervalMs: number | null;
  savedIncludeFactors: boolean;
}

const fallbackQueue = (() => {
  let chain: Promise<void> = Promise.resolve();
  return (task: () => unknown) => {
    chain = chain
      .then(() => task())
      .then(
        () => undefined,
        () => undefined,
      );
    return chain;
  };
})();

// Made on first use: the modules it needs may still be loading when this one loads.
let pageStarter: ReturnType<typeof createChartForwardStarter> | null = null;
const chartStarter = () => (pageStarter ??= createChartForwardStarter(forwardRunEnv));

export interface ChartForwardRunPartProps extends ChartForwardRunProps {
  /** The surroundings of the starts (the page's unless a test gives others). */
  env?: ForwardRunEnv;
}

export function ChartForwardRunPart(props: ChartForwardRunPartProps) {
  const { tabId, symbol, timeframe, algos, enqueue = fallbackQueue, onHandlers } = props;
  const starter = useMemo(() => (props.env ? createChartForwardStarter(props.env) : chartStarter()), [props.env]);
  const [dialog, setDialog] = useState<DialogState | null>(null);
  const [refreshingAlgoId, setRefreshingAlgoId] = useState<string | null>(null);
  const lastSeenFallback = useRef<{ timeframe: string; symbol: string | null }>({
    timeframe: timeframe.trim() || 'D1',
    symbol: null,
  });
  const lastSeen = (props.lastSeen as { timeframe: string; symbol: string | null } | undefined) ?? lastSeenFallback.current;

  // The latest chart and actions, read when a queued task runs rather than when it was queued.
  const latest = useRef({ tabId, symbol, timeframe, algos, props });
  latest.current = { tabId, symbol, timeframe, algos, props };

  const actions: ChartAlgoActions = useMemo(
    () => ({
      patchAlgo: (tab, algoId, patch) =>
        (latest.current.props.patchChartTabOrvantelixAlgoById ?? ChartTabStore.getState().patchChartTabOrvantelixAlgoById)(
          tab,
          algoId,
          patch,
        ),
      setAlgoRunActive: (tab, algoId, active) =>
        (
          latest.current.props.setOrvantelixAlgoForwardRunActive ??
          ChartTabStore.getState().setOrvantelixAlgoForwardRunActive
        )(tab, algoId, active),
    }),
    [],
  );

  const start = useCallback(
    (request: ChartStartRequest) =>
      starter.startChartForwardRun(
        request,
        { tabId: latest.current.tabId, asset: latest.current.symbol, timeframe: latest.current.timeframe },
        actions,
      ),
    [starter, actions],
  );

  const findAlgo = (algoId: string): AttachedAlgo | undefined =>
    latest.current.algos.find((algo) => algo.id === algoId.trim());

  const onPickAlgo = useCallback((entry: { fullPath: string }) => {
    if (!latest.current.tabId || !entry?.fullPath) return;
    setDialog({
      algoPath: entry.fullPath,
      editingAlgoId: null,
      savedForwardParams: {},
      savedFundamentalsPaths: [],
      savedTimerIntervalMs: null,
      savedIncludeFactors: false,
    });
  }, []);

  const onClickAlgo = useCallback((algoId: string) => {
    const algo = findAlgo(String(algoId));
    if (!algo || !algo.bundlePath) return;
    const params = algo.forwardParams;
    setDialog({
      algoPath: algo.bundlePath,
      editingAlgoId: algo.id,
      savedForwardParams: isObject(params) ? params : {},
      savedFundamentalsPaths: (algo.fundamentalsPaths ?? []).map((path) => path.trim()).filter((path) => path !== ''),
      savedTimerIntervalMs: timerIntervalOf(algo.timerIntervalMs),
      savedIncludeFactors: algo.includeFactors === true,
    });
  }, []);

  const restartChartForwardRun = useCallback(
    (algoId: string) => {
      const tab = latest.current.tabId;
      const algo = findAlgo(String(algoId));
      if (!tab || !algo || !algo.bundlePath) return;
      actions.patchAlgo(tab, algo.id, { forwardRunError: null });
      void enqueue(async () => {
        setRefreshingAlgoId(algo.id);
        try {
          await start(savedStartRequest(algo, true, 'Restarting'));
        } finally {
          setRefreshingAlgoId(null);
        }
      });
    },
    [actions, enqueue, start],
  );

  const applyForwardTestAlgo = (result: AlgoRunSettings | Record<string, unknown>) => {
    const current = dialog;
    const tab = latest.current.tabId;
    const isSettings = typeof (result as AlgoRunSettings).forwardParams === 'object';
    const params = normalizeForwardParams(isSettings ? (result as AlgoRunSettings).forwardParams : result);
    const settings = isSettings ? (result as AlgoRunSettings) : ({} as Partial<AlgoRunSettings>);
    const paths = normalizedFundamentalsPaths(settings.fundamentalsPaths);
    const includeFactors = settings.includeFactors === true;
    const timer = timerIntervalOf(settings.timerIntervalMs);
    if (!tab || !current || !current.algoPath) return;
    const editing = current.editingAlgoId;
    const runId = editing ?? newAlgoId();
    if (editing) {
      actions.patchAlgo(tab, runId, {
        forwardParams: params,
        fundamentalsPaths: paths,
        includeFactors,
        timerIntervalMs: timer,
      });
    } else {
      const append =
        latest.current.props.appendChartTabOrvantelixAlgo ?? ChartTabStore.getState().appendChartTabOrvantelixAlgo;
      append(tab, {
        id: runId,
        bundlePath: current.algoPath,
        forwardParams: params,
        ...(paths.length > 0 ? { fundamentalsPaths: paths } : {}),
        ...(includeFactors ? { includeFactors: true } : {}),
        ...(timer !== null ? { timerIntervalMs: timer } : {}),
      });
    }
    saveForwardParamDefaults(params);
    setDialog(null);
    void enqueue(() =>
      start({
        runId,
        bundlePath: current.algoPath,
        forwardParams: params,
        fundamentalsPaths: paths,
        includeFactors,
        timerIntervalMs: timer,
        stopFirst: editing !== null,
        label: editing !== null ? 'Re-initializing' : 'Starting',
      }),
    );
  };

  useEffect(() => {
    onHandlers?.({ onPickAlgo, onClickAlgo, onRefreshAlgo: restartChartForwardRun, refreshingAlgoId });
  }, [onHandlers, onPickAlgo, onClickAlgo, restartChartForwardRun, refreshingAlgoId]);

  // Tab change first, then the timeframe and symbol watchers, so switching tabs restarts nothing.
  const seenTab = useRef(tabId);
  const followChart = useEffectEvent(() => {
    const tf = timeframe.trim() || 'D1';
    const asset = symbol.trim();
    if (seenTab.current !== tabId) {
      seenTab.current = tabId;
      lastSeen.timeframe = tf;
      lastSeen.symbol = null;
    }
    const env = props.env ?? forwardRunEnv;
    const withPath = latest.current.algos.filter((algo) => algo.id.trim() !== '' && algo.bundlePath.trim() !== '');
    const context = { chartTabId: tabId ?? undefined, symbol: asset || undefined };
    if (tf !== lastSeen.timeframe) {
      const old = lastSeen.timeframe;
      lastSeen.timeframe = tf;
      env.appendRunEvent(
        {
          level: 'info',
          eventType: 'timeframe_changed_restart',
          summary: `Chart timeframe changed ${old} -> ${tf}; re-initializing ${withPath.length} attached algo(s).`,
        },
        context,
      );
      if (withPath.length > 0)
        void enqueue(async () => {
          for (const algo of withPath) await start(savedStartRequest(algo, true, 'Re-initializing (timeframe changed)'));
        });
    }
    if (lastSeen.symbol === null) {
      lastSeen.symbol = asset;
    } else if (asset !== lastSeen.symbol) {
      const old = lastSeen.symbol;
      lastSeen.symbol = asset;
      const running = withPath.filter((algo) => algo.forwardRunActive === true);
      if (running.length > 0) {
        env.appendRunEvent(
          {
            level: 'info',
            eventType: 'symbol_changed_restart',
            summary: `Chart symbol changed ${old || '(none)'} -> ${asset || '(none)'}; re-initializing ${running.length} running algo(s).`,
          },
          context,
        );
        void enqueue(async () => {
          for (const algo of running) await start(savedStartRequest(algo, true, 'Re-initializing (symbol changed)'));
        });
      }
    }
  });
  useEffect(() => followChart(), [tabId, timeframe, symbol]);

  return (
    <ForwardTestAlgoModal
      open={dialog !== null}
      algoPath={dialog?.algoPath ?? ''}
      savedForwardParams={dialog?.savedForwardParams ?? {}}
      savedFundamentalsPaths={dialog?.savedFundamentalsPaths ?? []}
      savedIncludeFactors={dialog?.savedIncludeFactors ?? false}
      savedTimerIntervalMs={dialog?.savedTimerIntervalMs ?? null}
      onClose={() => setDialog(null)}
      onApply={applyForwardTestAlgo}
      {...(props.env ? { readBundleText: props.env.readBundleText, isDesktopShell: props.env.isDesktopShell } : {})}
    />
  );
}
