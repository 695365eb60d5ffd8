// The debugger's controller, mounted by the workbench: it starts and stops debug runs, keeps the paused state,
// the stack and the variables, publishes them to the bottom panel's Debug tab, and gives the toolbar and the
// editor's breakpoint gutter their props.

import { useCallback, useEffect, useMemo, useRef, useState, type RefObject } from 'react';
import { errorToMessage } from '../../frame';
import type { IdeFolder, IdeTab } from '../../workspace';
import { useOrvantelixOutputPanel } from '../output/OutputPanelProvider';
import type { ChannelDeps } from '../runs/runScriptSocket';
import { workspaceRunModules } from '../runs/scriptRunFlow';
import { isRunDisclaimerSkipped } from '../workbench/workbenchRules';
import { flattenFilename, useDebugBreakpoints } from './debugBreakpoints';
import {
  isDebuggerNoise,
  visibleDebugFrames,
  type DebugFrame,
  type DebugInspectorState,
  type DebugScope,
  type DebugVariable,
} from './debugModel';
import { runDebugSocket, sendDebugCommand, type DebugRunResult, type DebugSocket } from './runDebugSocket';

export const NO_ACTIVE_FILE_TEXT = 'Open a file before debug run.';

export interface IdeDebugRunParams {
  editorRef: RefObject<{ getValue(): string } | null>;
  activeTabId: string | null;
  activeTab: IdeTab | undefined;
  tabs: readonly IdeTab[];
  folders: readonly IdeFolder[];
  onSelectTab(tabId: string, options?: { goToLine1?: number }): void;
  runPending: boolean;
  backtestPending: boolean;
  onRequestDisclaimer(start: () => void): void;
  /** The active file and the files with their texts as they are now, read when a run starts; else the above. */
  readWorkspace?(): { activeTab: IdeTab | undefined; tabs: readonly IdeTab[] };
  /** The channel's address, sockets and reports; the engine's by default. */
  channelDeps?: ChannelDeps;
}

export interface DebugToolbarProps {
  debugRunPending: boolean;
  debugPaused: boolean;
  disabled: boolean;
  onDebugRun(): void;
  onStop(): void;
  onContinue(): void;
  onStepOver(): void;
  onStepInto(): void;
  onStepOut(): void;
}

export interface EditorBreakpointConfig {
  enabled: boolean;
  breakpoints: number[];
  pausedLine: number | null;
  onToggleBreakpoint(line: number): void;
}

interface StopState {
  requested: boolean;
  controller: AbortController | null;
}

interface RunView {
  paused: boolean;
  frames: DebugFrame[];
  selectedFrameId: number | null;
  scopes: DebugScope[];
  childrenByRef: ReadonlyMap<number, DebugVariable[]>;
  pausedFile: string | null;
  pausedLine: number | null;
}

const idleView: RunView = {
  paused: false,
  frames: [],
  selectedFrameId: null,
  scopes: [],
  childrenByRef: new Map(),
  pausedFile: null,
  pausedLine: null,
};

export function useIdeDebugRun(params: IdeDebugRunParams) {
  const output = useOrvantelixOutputPanel();
  const outputRef = useRef(output);
  outputRef.current = output;
  const paramsRef = useRef(params);
  paramsRef.current = params;
  const breakpoints = useDebugBreakpoints();
  const breakpointsRef = useRef(breakpoints);
  breakpointsRef.current = breakpoints;

  const [pending, setPending] = useState(false);
  const [view, setView] = useState<RunView>(idleView);
  const socketRef = useRef<DebugSocket | null>(null);
  const knownFileKeysRef = useRef<ReadonlySet<string>>(new Set());
  const stopRef = useRef<StopState>({ requested: false, controller: null });
  const mountedRef = useRef(true);

  const resetRun = useCallback(() => {
    socketRef.current = null;
    setView(idleView);
  }, []);

  const executeDebugRun = useCallback(async () => {
    const { editorRef, folders, channelDeps, readWorkspace } = paramsRef.current;
    const { activeTab, tabs } = readWorkspace?.() ?? paramsRef.current;
    const fromEditor = editorRef.current?.getValue();
    const code = typeof fromEditor === 'string' ? fromEditor : (activeTab?.content ?? '');
    const out = () => outputRef.current;
    if (activeTab === undefined) {
      out().appendOutputLine(NO_ACTIVE_FILE_TEXT, { variant: 'error' });
      return;
    }
    out().clearOutput();
    resetRun();
    setPending(true);
    const controller = new AbortController();
    stopRef.current = { requested: false, controller };
    const store = breakpointsRef.current;
    const modules = workspaceRunModules(tabs, folders, activeTab.tabId, code);
    knownFileKeysRef.current = new Set((modules?.workspaceModules ?? []).map((module) => module.filename));
    const live = () => mountedRef.current && stopRef.current.controller === controller;
    try {
      const result: DebugRunResult = await runDebugSocket(
        code,
        {
          breakpoints: store.collectPayload(tabs, folders),
          workspaceModules: modules?.workspaceModules,
          entryFilename: modules?.entryFilename,
          signal: controller.signal,
          onSocketOpen: (socket) => {
            if (live()) socketRef.current = socket;
          },
          onStatusChunk: (text) => live() && out().appendOutputLine(`[debug] ${text}`),
          onStdoutChunk: (text) => live() && out().appendOutputLine(text),
          onStderrChunk: (text) => {
            if (live() && !isDebuggerNoise(text)) out().appendOutputLine(text, { variant: 'error' });
          },
          onPaused: ({ file, line }) => {
            if (!live()) return;
            setView((current) => ({ ...current, paused: true, pausedFile: file, pausedLine: line }));
            const { tabs: nowTabs, folders: nowFolders, onSelectTab } = paramsRef.current;
            const tabId = breakpointsRef.current.fileKeyToTabId(file, nowTabs, nowFolders);
            if (tabId === null) return;
            if (Number.isFinite(line) && line >= 1) onSelectTab(tabId, { goToLine1: line });
            else onSelectTab(tabId);
          },
          onContinued: () => live() && setView((current) => ({ ...current, paused: false, pausedLine: null })),
          onStack: (rawFrames) => {
            if (!live()) return;
            const visible = visibleDebugFrames(rawFrames, knownFileKeysRef.current);
            setView((current) => ({ ...current, frames: visible.frames, selectedFrameId: visible.selectedFrameId }));
            if (visible.requestFrameId !== null && socketRef.current !== null) {
              sendDebugCommand(socketRef.current, 'stackFrame', { frameId: visible.requestFrameId });
            }
          },
          onVariables: ({ frameId, scopes }) =>
            live() && setView((current) => ({ ...current, selectedFrameId: frameId, scopes })),
          onVariablesChildren: ({ parentRef, variables }) => {
            if (!live()) return;
            setView((current) => {
              const childrenByRef = new Map(current.childrenByRef);
              childrenByRef.set(parentRef, variables);
              return { ...current, childrenByRef };
            });
          },
        },
        channelDeps,
      );
      if (result.error !== undefined && !stopRef.current.requested && mountedRef.current) {
        out().appendOutputLine(result.error, { variant: 'error' });
      }
    } catch (failure) {
      if (mountedRef.current) {
        out().appendOutputLine(`Debug run failed: ${errorToMessage(failure, 'Debug run failed.')}`, { variant: 'error' });
      }
    } finally {
      if (mountedRef.current) {
        setPending(false);
        resetRun();
      }
      stopRef.current = { requested: false, controller: null };
    }
  }, [resetRun]);

  // A start requested through the disclaimer runs the latest start function, with the files of that moment.
  const executeRef = useRef(executeDebugRun);
  executeRef.current = executeDebugRun;

  const onDebugRun = useCallback(() => {
    if (isRunDisclaimerSkipped()) {
      void executeRef.current();
      return;
    }
    paramsRef.current.onRequestDisclaimer(() => void executeRef.current());
  }, []);

  const onStop = useCallback(() => {
    const stop = stopRef.current;
    stop.requested = true;
    sendDebugCommand(socketRef.current, 'stop');
    stop.controller?.abort();
  }, []);

  const command = useCallback((type: string, fields?: Record<string, unknown>) => {
    sendDebugCommand(socketRef.current, type, fields);
  }, []);
  const onContinue = useCallback(() => command('continue'), [command]);
  const onStepOver = useCallback(() => command('step', { command: 'stepOver' }), [command]);
  const onStepInto = useCallback(() => command('step', { command: 'stepIn' }), [command]);
  const onStepOut = useCallback(() => command('step', { command: 'stepOut' }), [command]);
  const onSelectFrame = useCallback(
    (frameId: number) => {
      setView((current) => ({ ...current, selectedFrameId: frameId }));
      command('stackFrame', { frameId });
    },
    [command],
  );
  const onExpandVariable = useCallback(
    (variablesReference: number) => command('variables', { variablesReference }),
    [command],
  );

  // Leaving the IDE ends the run on the engine: "stop", then the channel closes.
  useEffect(() => {
    mountedRef.current = true;
    return () => {
      mountedRef.current = false;
      const socket = socketRef.current;
      const stop = stopRef.current;
      stop.requested = true;
      sendDebugCommand(socket, 'stop');
      stop.controller?.abort();
      try {
        socket?.close();
      } catch {
        // Closed either way.
      }
    };
  }, []);

  const { setDebugInspector } = output;
  const active = pending || view.paused;
  useEffect(() => {
    const state: DebugInspectorState = {
      active,
      frames: view.frames,
      selectedFrameId: view.selectedFrameId,
      onSelectFrame,
      scopes: view.scopes,
      onExpandVariable,
      childrenByRef: view.childrenByRef,
    };
    setDebugInspector(state);
  }, [
    active,
    view.frames,
    view.selectedFrameId,
    view.scopes,
    view.childrenByRef,
    onSelectFrame,
    onExpandVariable,
    setDebugInspector,
  ]);
  useEffect(() => () => setDebugInspector(null), [setDebugInspector]);

  const { activeTab, folders, runPending, backtestPending } = params;
  const activeKey = activeTab === undefined ? null : flattenFilename(activeTab, folders);
  const toggleBreakpoint = breakpoints.toggleBreakpoint;
  const onToggleBreakpoint = useCallback(
    (line: number) => {
      const { activeTab: tab, folders: nowFolders } = paramsRef.current;
      if (tab !== undefined) toggleBreakpoint(flattenFilename(tab, nowFolders), line);
    },
    [toggleBreakpoint],
  );
  const activeBreakpoints = useMemo(
    () => (activeKey === null ? [] : breakpoints.getBreakpointsForFileKey(activeKey)),
    [activeKey, breakpoints],
  );

  const toolbarProps: DebugToolbarProps = {
    debugRunPending: pending,
    debugPaused: view.paused,
    disabled: runPending || backtestPending,
    onDebugRun,
    onStop,
    onContinue,
    onStepOver,
    onStepInto,
    onStepOut,
  };
  const editorBreakpointConfig: EditorBreakpointConfig = {
    enabled: !runPending && !backtestPending,
    breakpoints: activeBreakpoints,
    pausedLine: activeKey !== null && view.pausedFile === activeKey ? view.pausedLine : null,
    onToggleBreakpoint,
  };
  return { debugRunPending: pending, executeDebugRun, toolbarProps, editorBreakpointConfig, breakpoints };
}
