import { lazy, Suspense, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { Badge, Button, joinClassNames, Refresh2, Select, Tabs } from '../../frame';
import { RunLogPanel } from '../../workspace';
import {
  emptyOutputRows,
  nextOutputRows,
  outputItemsToLogRows,
  type LogRowData,
  type OutputItem,
  type OutputRowsState,
} from '../../workspace';
import { isDesktopShell } from '../../workspace';
import { terminalViewKey, terminalViewShown, useTerminalShells, type TerminalShellsState } from '../terminal/terminalShells';
import { progressDisplay } from './backtestProgress';
import { useOrvantelixOutputPanel } from './OutputPanelProvider';
import { errorBadgeText, errorLineCount } from './outputItems';
import { ProgressBar } from './ProgressBar';
import { DebugInspector } from '../debugger/DebugInspector';
import { inspectorStateOf } from '../debugger/debugModel';

// The emulator is loaded the first time the Terminal tab opens.
const IdeTerminalView = lazy(() => import('../terminal/IdeTerminalView'));

export const emptyOutputMessage = 'Run or format code; messages appear here.';

type PanelTab = 'logs' | 'debug' | 'terminal';

const tabs = [
  { key: 'logs', label: 'Logs' },
  { key: 'debug', label: 'Debug' },
  { key: 'terminal', label: 'Terminal' },
];

/**
 * The rows of the output items, each item split once: an item never changes, so its rows are kept with it, and
 * a commit that adds lines and drops the oldest only splits the new items and reuses the rows of the others.
 */
function useOutputLogRows(items: readonly OutputItem[]): readonly LogRowData[] {
  const cache = useRef(new WeakMap<OutputItem, readonly LogRowData[]>());
  const state = useRef<OutputRowsState>(emptyOutputRows);
  return useMemo(() => {
    const rowsOf = (item: OutputItem) => {
      let rows = cache.current.get(item);
      if (!rows) {
        rows = outputItemsToLogRows([item]);
        cache.current.set(item, rows);
      }
      return rows;
    };
    state.current = nextOutputRows(state.current, items, rowsOf);
    return state.current.rows;
  }, [items]);
}

function Chevron({ collapsed }: { collapsed: boolean }) {
  return (
    <svg
      width="14"
      height="14"
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth="2"
      aria-hidden="true"
      className="transition-transform duration-150"
      style={{ transform: collapsed ? 'rotate(-90deg)' : undefined }}
    >
      <path d="M6 9l6 6 6-6" />
    </svg>
  );
}

/** The collapsed header's progress box fades in as it appears. */
function fadeIn(element: HTMLDivElement | null) {
  element?.animate?.([{ opacity: 0 }, { opacity: 1 }], { duration: 150, easing: 'ease-out' });
}

/** A layer of the body: all stay mounted in one place; only the active one is seen and takes pointer input. */
function Layer({
  active,
  label,
  className,
  children,
}: {
  active: boolean;
  label: string;
  className?: string;
  children?: ReactNode;
}) {
  return (
    <div
      role="tabpanel"
      aria-label={label}
      aria-hidden={!active}
      inert={!active}
      className={joinClassNames(
        'absolute inset-0 flex min-h-0 flex-col',
        !active && 'invisible pointer-events-none',
        className,
      )}
    >
      {children}
    </div>
  );
}

/** The Terminal tab's header controls: the shell selector (inside the desktop shell) and Restart terminal. */
function TerminalControls({ inShell, opened, shells }: { inShell: boolean; opened: boolean; shells: TerminalShellsState }) {
  return (
    <>
      {inShell && shells.shells.length > 0 ? (
        <div className="w-36">
          <Select
            size="sm"
            placeholder="Shell"
            items={shells.shells.map((shell) => ({ id: shell.id, label: shell.label }))}
            value={shells.selectedId}
            onValueChange={shells.choose}
            disabled={!shells.loaded}
            menuPortal
          />
        </div>
      ) : null}
      <Button
        variant="secondary"
        size="sm"
        iconOnly
        icon={<Refresh2 size={14} color="currentColor" />}
        label="Restart terminal"
        aria-label="Restart terminal"
        title="Restart terminal (kill shell and open a new one)"
        disabled={!opened || (inShell && !shells.loaded)}
        onClick={shells.restart}
      />
    </>
  );
}

/** The collapsible panel under the editor: output logs, the debugger's inspector and the terminal. */
export function IdeBottomPanel() {
  const { isCollapsed, toggle, outputItems, backtestProgress, debugInspector } = useOrvantelixOutputPanel();
  const [tab, setTab] = useState<PanelTab>('logs');
  const [terminalOpened, setTerminalOpened] = useState(false);
  const inShell = isDesktopShell();
  const shells = useTerminalShells();
  const rows = useOutputLogRows(outputItems);
  const errors = useMemo(() => errorLineCount(outputItems), [outputItems]);
  const progress = backtestProgress ? progressDisplay(backtestProgress) : null;

  // A debug run that starts shows its inspector; the tab stays when the run ends.
  const debugActive = debugInspector?.active === true;
  useEffect(() => {
    if (debugActive) setTab('debug');
  }, [debugActive]);
  useEffect(() => {
    if (tab === 'terminal') setTerminalOpened(true);
  }, [tab]);

  const progressBox = progress && (
    <div
      ref={isCollapsed ? fadeIn : undefined}
      className="min-w-0"
      style={{ width: 'min(12rem, 40vw)', maxWidth: 220 }}
      data-testid="output-progress"
    >
      <ProgressBar value={progress.value} max={progress.max} label={progress.label} size="sm" textPosition="right" />
    </div>
  );

  return (
    <section
      aria-label="Output panel"
      className="flex h-full min-h-0 flex-col border-t border-border-subtle bg-bg-secondary"
    >
      <header className="flex h-9 shrink-0 items-center gap-2 px-2">
        <button
          type="button"
          onClick={toggle}
          aria-label={isCollapsed ? 'Expand output panel' : 'Collapse output panel'}
          aria-expanded={!isCollapsed}
          className="rounded-sm p-1 text-text-secondary hover:bg-bg-hover hover:text-text-primary"
        >
          <Chevron collapsed={isCollapsed} />
        </button>
        {progressBox}
        <div className="flex-1" />
        {!isCollapsed && errors > 0 && (
          <span data-testid="output-error-badge">
            <Badge size="sm" variant="error">
              {errorBadgeText(errors)}
            </Badge>
          </span>
        )}
        {!isCollapsed && (
          <Tabs variant="minimal" size="xs" items={tabs} activeKey={tab} onChange={(key) => setTab(key as PanelTab)} />
        )}
        {!isCollapsed && tab === 'terminal' && (
          <TerminalControls inShell={inShell} opened={terminalOpened} shells={shells} />
        )}
      </header>
      {/* Sized by the panel alone: a log line or terminal output lays out nothing above it, and the editor's
          typing nothing in it. Its menus open in portals. */}
      <div
        className={joinClassNames(
          'relative min-h-0 flex-1 overflow-hidden [contain:strict]',
          isCollapsed && 'h-0 flex-none',
        )}
        aria-hidden={isCollapsed}
        inert={isCollapsed}
      >
        <Layer active={tab === 'logs'} label="Logs" className="p-1">
          <RunLogPanel
            rows={rows}
            layout="fill"
            autoScroll={!isCollapsed && tab === 'logs'}
            emptyMessage={emptyOutputMessage}
          />
        </Layer>
        <Layer active={tab === 'debug'} label="Debug">
          <DebugInspector {...inspectorStateOf(debugInspector)} />
        </Layer>
        <Layer active={tab === 'terminal'} label="Terminal" className="bg-[#0D1117]">
          <div data-testid="ide-terminal-layer" className="h-full">
            {terminalViewShown(terminalOpened, inShell, shells) ? (
              <Suspense fallback={null}>
                <IdeTerminalView
                  key={terminalViewKey(shells)}
                  visible={!isCollapsed && tab === 'terminal'}
                  shellId={inShell ? shells.selectedId : undefined}
                />
              </Suspense>
            ) : null}
          </div>
        </Layer>
      </div>
    </section>
  );
}
