import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { useRef } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { IdeFolder, IdeTab } from '../../workspace';
import { OrvantelixOutputPanelProvider, useOrvantelixOutputPanel, type IdeOutputPanel } from '../output/OutputPanelProvider';
import { RUN_ABORTED } from '../runs/runScriptSocket';
import { scriptedChannel, type ScriptedChannel } from '../runs/testing/scriptedChannel';
import { DebugActions } from './DebugActions';
import { collectBreakpointPayload, fileKeyToTabId, toggledBreakpoints, type BreakpointsByFileKey } from './debugBreakpoints';
import { DebugCallStack, DebugInspector, DebugVariablesTree, INSPECTOR_IDLE_TEXT, variableTreeRows } from './DebugInspector';
import {
  debugScopeKind,
  debugValueDisplay,
  inspectorStateOf,
  isDebuggerNoise,
  visibleDebugFrames,
  type DebugVariable,
} from './debugModel';
import {
  DEBUG_CLOSED_EARLY,
  debugOpeningFrame,
  runDebugSocket,
  sendDebugCommand,
  STOP_ANSWER_WAIT_MS,
  type DebugRunOptions,
} from './runDebugSocket';
import { NO_ACTIVE_FILE_TEXT, useIdeDebugRun, type IdeDebugRunParams } from './useIdeDebugRun';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  localStorage.clear();
});

const folders: IdeFolder[] = [{ id: 'f1', name: 'lib', parentId: null }];
const tabs: IdeTab[] = [
  { tabId: 't-main', title: 'main.py', content: 'stored main\n', folderId: null },
  { tabId: 't-util', title: 'util.py', content: 'def f():\n    return 1\n', folderId: 'f1' },
  { tabId: 't-data', title: 'data.json', content: '{}', folderId: null },
];

const withLines = (entries: Array<[string, number[]]>): BreakpointsByFileKey =>
  new Map(entries.map(([key, lines]) => [key, new Set(lines)]));

describe('breakpoints', () => {
  it.each([
    ['line 0', 0],
    ['a negative line', -3],
    ['a line that is not whole', 2.5],
    ['not a number', Number.NaN],
  ])('toggling %s changes nothing', (_name, line) => {
    const map = withLines([['main.py', [4]]]);
    expect(toggledBreakpoints(map, 'main.py', line)).toBe(map);
  });

  it('adds a line, removes it on the second toggle, and drops a key whose last line went', () => {
    let map: BreakpointsByFileKey = new Map();
    map = toggledBreakpoints(map, 'main.py', 7);
    map = toggledBreakpoints(map, 'main.py', 3);
    expect([...map.get('main.py')!].sort()).toEqual([3, 7]);
    map = toggledBreakpoints(map, 'main.py', 7);
    map = toggledBreakpoints(map, 'main.py', 3);
    expect(map.has('main.py')).toBe(false);
  });

  it('sends ".py" files only, in workspace order, lines ascending, also of closed tabs and past the end', () => {
    const map = withLines([
      ['data.json', [1]],
      ['lib.util.py', [99, 2]],
      ['main.py', [5, 1]],
      ['gone.py', [3]],
    ]);
    expect(collectBreakpointPayload(map, tabs, folders)).toEqual([
      { filename: 'main.py', lines: [1, 5] },
      { filename: 'lib.util.py', lines: [2, 99] },
    ]);
    expect(fileKeyToTabId('lib.util.py', tabs, folders)).toBe('t-util');
    expect(fileKeyToTabId('elsewhere.py', tabs, folders)).toBeNull();
  });
});

describe('the opening message', () => {
  const modules = [
    { filename: 'main.py', content: 'live\n' },
    { filename: 'lib.util.py', content: 'x = 1\n' },
  ];
  it.each([
    ['no breakpoints and no files', [], undefined, undefined, { code: 'live\n' }],
    [
      'breakpoints without files',
      [{ filename: 'main.py', lines: [2] }],
      undefined,
      'main.py',
      { code: 'live\n', breakpoints: [{ filename: 'main.py', lines: [2] }] },
    ],
    ['files with a blank entry', [], modules, '  ', { code: 'live\n' }],
    [
      'files and an entry, no breakpoints',
      [],
      modules,
      ' main.py ',
      { code: 'live\n', workspace_modules: modules, entry_filename: 'main.py' },
    ],
    [
      'everything',
      [{ filename: 'lib.util.py', lines: [1, 3] }],
      modules,
      'main.py',
      {
        code: 'live\n',
        breakpoints: [{ filename: 'lib.util.py', lines: [1, 3] }],
        workspace_modules: modules,
        entry_filename: 'main.py',
      },
    ],
  ])('with %s', (_name, breakpoints, workspaceModules, entry, expected) => {
    expect(debugOpeningFrame('live\n', breakpoints, workspaceModules, entry)).toEqual(expected);
  });
});

describe('values, scopes, frames and noise', () => {
  it.each([
    ['a 120-character value whole, without tooltip', 'x'.repeat(120), 'bytes', { text: 'x'.repeat(120), kind: 'default' }],
    [
      'a 121-character value cut to 119 and "…", the whole as tooltip',
      'y'.repeat(121),
      undefined,
      { text: `${'y'.repeat(119)}…`, kind: 'default', title: 'y'.repeat(121) },
    ],
    ['a str in single quotes', 'hello', 'str', { text: "'hello'", kind: 'string' }],
    ['an already quoted text as it is', '"hi"', undefined, { text: '"hi"', kind: 'string' }],
    ['None in the none style', 'None', 'NoneType', { text: 'None', kind: 'none' }],
    ['True in the true style', 'True', 'bool', { text: 'True', kind: 'boolTrue' }],
    ['False in the false style', 'False', 'bool', { text: 'False', kind: 'boolFalse' }],
    ['3.5e10 in the number style', '3.5e10', undefined, { text: '3.5e10', kind: 'number' }],
    ['-3.25 in the number style', '-3.25', undefined, { text: '-3.25', kind: 'number' }],
    ['an int by its type', '<big>', 'int', { text: '<big>', kind: 'number' }],
  ])('shows %s', (_name, value, type, expected) => {
    expect(debugValueDisplay(value, type)).toEqual(expected);
  });

  it.each([
    ['Locals', 'locals'],
    [' GLOBALS ', 'globals'],
    ['Closure vars', 'closure'],
    ['Registers', 'registers'],
    ['Scope', 'default'],
  ])('scope %s is of kind %s', (name, kind) => expect(debugScopeKind(name)).toBe(kind));

  it.each([
    ['Debugger warning: It seems that frozen modules are being used', true],
    ['0.00s - note: the frozen modules may make you miss breakpoints\n', true],
    ['pass -Xfrozen_modules=off to python', true],
    ['set PYDEVD_DISABLE_FILE_VALIDATION=1', true],
    ['Traceback (most recent call last):\n  ValueError: bad', false],
    ['', false],
  ])('stderr %j is noise: %s', (chunk, noise) => expect(isDebuggerNoise(chunk)).toBe(noise));

  it('keeps the workspace frames, selects the first and asks for it when library frames come first', () => {
    const known = new Set(['main.py', 'lib.util.py']);
    const raw = [
      { id: 1, name: 'dumps', file: '/usr/lib/python3/json/__init__.py', line: 231 },
      { id: 2, name: 'f', file: 'lib.util.py', line: 2 },
      { id: 'x', file: 'main.py' },
    ];
    expect(visibleDebugFrames(raw, known)).toEqual({
      frames: [
        { id: 2, name: 'f', file: 'lib.util.py', line: 2 },
        { id: 0, name: '', file: 'main.py', line: 0 },
      ],
      selectedFrameId: 2,
      requestFrameId: 2,
    });
    expect(visibleDebugFrames(raw.slice(1), known).requestFrameId).toBeNull();
    expect(visibleDebugFrames(raw, new Set())).toEqual({ frames: [], selectedFrameId: null, requestFrameId: null });
  });
});

describe('the debug channel', () => {
  let channel: ScriptedChannel;
  beforeEach(() => {
    channel = scriptedChannel();
  });
  const start = (options: DebugRunOptions = {}) => runDebugSocket('print(1)\n', options, channel.deps);

  it('dispatches the replies and settles once on "done"', async () => {
    const seen: unknown[] = [];
    const run = start({
      onStatusChunk: (text) => seen.push(['status', text]),
      onPaused: (pause) => seen.push(['paused', pause]),
      onStack: (frames) => seen.push(['stack', frames.length]),
      onVariables: (reply) => seen.push(['variables', reply]),
      onVariablesChildren: (reply) => seen.push(['children', reply]),
      onContinued: () => seen.push(['continued']),
    });
    await channel.settle();
    const socket = channel.latest();
    socket.open();
    socket.receive({ type: 'status', text: '' });
    socket.receive({ type: 'status', text: 'ready' });
    socket.receive('not json');
    socket.receive({ type: 'paused', file: 'main.py', line: '4', reason: 'breakpoint' });
    socket.receive({ type: 'stack', frames: 'none' });
    socket.receive({ type: 'stack', frames: [{ id: 1 }] });
    socket.receive({
      type: 'variables',
      frameId: 'one',
      scopes: [{ variables: [{ name: 'd', value: '{}', variablesReference: 3 }] }],
    });
    socket.receive({ type: 'variablesChildren', parentRef: 3, variables: 'none' });
    socket.receive({ type: 'continued' });
    socket.receive({ type: 'stdout', text: 'out\n' });
    socket.receive({ type: 'done', exit_code: 0 });
    socket.receive({ type: 'stdout', text: 'late\n' });
    expect(await run).toEqual({ stdout: 'out\n', stderr: '', exitCode: 0 });
    expect(seen).toEqual([
      ['status', 'ready'],
      ['paused', { file: 'main.py', line: 4, reason: 'breakpoint' }],
      ['stack', 1],
      [
        'variables',
        { frameId: 0, scopes: [{ name: 'Scope', variables: [{ name: 'd', value: '{}', variablesReference: 3 }] }] },
      ],
      ['children', { parentRef: 3, variables: [] }],
      ['continued'],
    ]);
    expect(socket.closed).toBe(true);
  });

  it('sends commands only while the socket is open', () => {
    const socket = channel.deps.createSocket('ws://x') as ReturnType<ScriptedChannel['latest']>;
    sendDebugCommand(socket, 'continue');
    sendDebugCommand(null, 'continue');
    socket.open();
    sendDebugCommand(socket, 'step', { command: 'stepOver' });
    socket.close();
    sendDebugCommand(socket, 'continue');
    expect(socket.sent).toEqual([JSON.stringify({ type: 'step', command: 'stepOver' })]);
  });

  it('a Stop while connecting ends the run at once and nothing reaches the engine', async () => {
    const controller = new AbortController();
    const run = start({ signal: controller.signal });
    await channel.settle();
    controller.abort();
    expect(await run).toEqual({ stdout: '', stderr: '', error: RUN_ABORTED, stopped: true });
    channel.latest().open();
    expect(channel.latest().sent).toEqual([]);
    expect(channel.reports).toEqual([]);
  });

  it('a Stop while running sends "stop" once and waits for "stopped"', async () => {
    const controller = new AbortController();
    const run = start({ signal: controller.signal });
    await channel.settle();
    const socket = channel.latest();
    socket.open();
    controller.abort();
    controller.abort();
    expect(socket.sent.slice(1)).toEqual([JSON.stringify({ type: 'stop' })]);
    socket.receive({ type: 'stopped' });
    expect(await run).toEqual({ stdout: '', stderr: '', stopped: true });
  });

  it('without an answer to Stop it closes the channel after 5 s and ends as stopped', async () => {
    vi.useFakeTimers();
    const controller = new AbortController();
    let settled = false;
    const run = start({ signal: controller.signal }).then((result) => {
      settled = true;
      return result;
    });
    await channel.settle();
    const socket = channel.latest();
    socket.open();
    controller.abort();
    await vi.advanceTimersByTimeAsync(STOP_ANSWER_WAIT_MS - 100);
    expect([settled, socket.closed]).toEqual([false, false]);
    await vi.advanceTimersByTimeAsync(200);
    expect(await run).toEqual({ stdout: '', stderr: '', stopped: true });
    expect(socket.closed).toBe(true);
    expect(channel.reports).toEqual([]);
  });

  it('a close before the end is an error and reported, an error reply too', async () => {
    const first = start();
    await channel.settle();
    channel.latest().open();
    channel.latest().drop();
    expect(await first).toEqual({ stdout: '', stderr: '', error: DEBUG_CLOSED_EARLY });
    const second = start();
    await channel.settle();
    channel.latest().open();
    channel.latest().receive({ type: 'error', message: '  ' });
    expect((await second).error).toBe('Debug run failed');
    expect(channel.reports.map((report) => report.stage)).toEqual(['close', 'error']);
  });
});

describe('the inspector', () => {
  it('shows its note while inactive and "No stack frames" without workspace frames', () => {
    const { rerender } = render(<DebugInspector {...inspectorStateOf(null)} />);
    expect(screen.getByText(INSPECTOR_IDLE_TEXT)).toBeTruthy();
    rerender(<DebugInspector {...inspectorStateOf({ active: true })} />);
    const region = screen.getByRole('region', { name: 'Debug inspector' });
    expect(within(region).getByText('No stack frames')).toBeTruthy();
    expect(within(region).getByText('No variables')).toBeTruthy();
  });

  it('lists frames with their location, marks the selected one and selects on click', () => {
    const onSelect = vi.fn();
    render(
      <DebugCallStack
        frames={[
          { id: 2, name: 'f', file: 'lib.util.py', line: 2 },
          { id: 3, name: '<module>', file: 'main.py', line: 9 },
        ]}
        selectedFrameId={3}
        onSelectFrame={onSelect}
      />,
    );
    const entries = screen.getAllByRole('button');
    expect(entries.map((entry) => entry.getAttribute('title'))).toEqual(['f — lib.util.py:2', '<module> — main.py:9']);
    expect(entries.map((entry) => entry.getAttribute('aria-current'))).toEqual([null, 'true']);
    fireEvent.click(entries[0]!);
    expect(onSelect).toHaveBeenCalledWith(2);
  });

  it('asks for children on every expansion and shows them once they arrive', () => {
    const onExpand = vi.fn();
    const scopes = [{ name: 'Locals', variables: [{ name: 'd', value: "{'a': 1}", type: 'dict', variablesReference: 5 }] }];
    const children = new Map<number, DebugVariable[]>();
    const { rerender } = render(<DebugVariablesTree scopes={scopes} childrenByRef={children} onExpandVariable={onExpand} />);
    fireEvent.click(screen.getByRole('button', { name: 'Expand d' }));
    expect(onExpand).toHaveBeenCalledWith(5);
    const arrived = new Map([[5, [{ name: "'a'", value: '1', type: 'int', variablesReference: 0 }]]]);
    rerender(<DebugVariablesTree scopes={scopes} childrenByRef={arrived} onExpandVariable={onExpand} />);
    expect(screen.getByText("'a'")).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Collapse d' }));
    expect(screen.queryByText("'a'")).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Expand d' }));
    expect(onExpand).toHaveBeenCalledTimes(2);
  });
});

describe('the variables tree as lines', () => {
  const variable = (name: string, ref = 0): DebugVariable => ({ name, value: name, variablesReference: ref });
  const line = (row: ReturnType<typeof variableTreeRows>[number]) =>
    row.kind === 'scope' ? `# ${row.name}` : `${'  '.repeat(row.depth)}${row.variable.name}${row.expanded ? ' ▾' : ''}`;

  it('lists scopes, variables and the children of expanded references, the same reference everywhere it shows', () => {
    const scopes = [
      { name: 'Locals', variables: [variable('a', 1), variable('b')] },
      { name: 'Globals', variables: [variable('c', 1)] },
    ];
    const children = new Map([[1, [variable('x'), variable('y', 2)]]]);
    expect(variableTreeRows(scopes, new Set([1]), children).map(line)).toEqual([
      '# Locals',
      'a ▾',
      '  x',
      '  y',
      'b',
      '# Globals',
      'c ▾',
      '  x',
      '  y',
    ]);
    expect(variableTreeRows(scopes, new Set([2]), children).map(line)).toEqual(['# Locals', 'a', 'b', '# Globals', 'c']);
  });

  it('does not open a reference again under itself, so a value holding itself ends', () => {
    const scopes = [{ name: 'Locals', variables: [variable('me', 7)] }];
    const children = new Map([[7, [variable('0', 7), variable('1')]]]);
    expect(variableTreeRows(scopes, new Set([7]), children).map(line)).toEqual(['# Locals', 'me ▾', '  0 ▾', '  1']);
  });
});

describe('the debug actions', () => {
  const noop = () => undefined;
  const handlers = {
    onDebugRun: noop,
    onStop: noop,
    onContinue: noop,
    onStepOver: noop,
    onStepInto: noop,
    onStepOut: noop,
  };
  it.each([
    ['idle', false, false, false, ['Debug Run'], false],
    ['blocked by a run', false, false, true, ['Debug Run'], true],
    ['pending', true, false, false, ['Stop debug run', 'Debug Run'], true],
    ['paused', true, true, false, ['Stop debug run', 'Continue', 'Step Over', 'Step Into', 'Step Out', 'Debug Run'], true],
  ])('%s shows its buttons in order', (_name, pending, paused, disabled, names, debugRunDisabled) => {
    render(<DebugActions {...handlers} debugRunPending={pending} debugPaused={paused} disabled={disabled} />);
    const group = screen.getByRole('group', { name: 'Debug actions' });
    const buttons = within(group).getAllByRole('button');
    expect(buttons.map((button) => button.getAttribute('aria-label') ?? button.textContent?.replace(/^\W+/u, ''))).toEqual(
      names,
    );
    expect((within(group).getByRole('button', { name: 'Debug Run' }) as HTMLButtonElement).disabled).toBe(debugRunDisabled);
  });

  it('draws Stop and Debug Run with icons of the set, not with emoji that some systems show as boxes', () => {
    render(<DebugActions {...handlers} debugRunPending debugPaused={false} disabled={false} />);
    for (const name of ['Stop debug run', 'Debug Run']) {
      const button = screen.getByRole('button', { name });
      expect(button.textContent).not.toMatch(/\p{Extended_Pictographic}/u);
      expect(button.querySelector('svg path')?.getAttribute('stroke')).toBe('currentColor');
    }
  });
});

describe('the controller', () => {
  const nextCommit = () => act(() => new Promise<void>((resolve) => setTimeout(resolve, 150)));

  function mount(overrides: Partial<IdeDebugRunParams> = {}) {
    const channel = scriptedChannel();
    const selected: unknown[][] = [];
    let controller: ReturnType<typeof useIdeDebugRun> | null = null;
    let panel: IdeOutputPanel | null = null;
    function Harness() {
      const editorRef = useRef({ getValue: () => 'live main\n' });
      panel = useOrvantelixOutputPanel();
      controller = useIdeDebugRun({
        editorRef,
        activeTabId: 't-main',
        activeTab: tabs[0],
        tabs,
        folders,
        onSelectTab: (...args) => selected.push(args),
        runPending: false,
        backtestPending: false,
        onRequestDisclaimer: () => undefined,
        channelDeps: channel.deps,
        ...overrides,
      });
      return null;
    }
    const view = render(
      <OrvantelixOutputPanelProvider>
        <Harness />
      </OrvantelixOutputPanelProvider>,
    );
    return {
      channel,
      selected,
      view,
      get c() {
        return controller!;
      },
      get panel() {
        return panel!;
      },
      lines: () => panel!.outputItems.map((item) => (item.type === 'text' ? [item.text, item.variant] : ['plot'])),
    };
  }

  it('with no active file writes only "Open a file before debug run." and opens nothing', async () => {
    const h = mount({ activeTab: undefined, activeTabId: null });
    await act(() => h.c.executeDebugRun());
    await nextCommit();
    expect(h.lines()).toEqual([[NO_ACTIVE_FILE_TEXT, 'error']]);
    expect(h.channel.sockets).toHaveLength(0);
  });

  it('runs a session: opening message, pause opens the tab at the line, library frames first, noise hidden', async () => {
    const h = mount();
    act(() => h.c.editorBreakpointConfig.onToggleBreakpoint(3));
    act(() => h.c.editorBreakpointConfig.onToggleBreakpoint(0));
    expect(h.c.editorBreakpointConfig.breakpoints).toEqual([3]);
    let run!: Promise<void>;
    act(() => {
      run = h.c.executeDebugRun();
    });
    await act(() => h.channel.settle());
    const socket = h.channel.latest();
    act(() => socket.open());
    expect(socket.firstFrame()).toEqual({
      code: 'live main\n',
      breakpoints: [{ filename: 'main.py', lines: [3] }],
      workspace_modules: [
        { filename: 'main.py', content: 'live main\n' },
        { filename: 'lib.util.py', content: 'def f():\n    return 1\n' },
        { filename: 'data.json', content: '{}' },
      ],
      entry_filename: 'main.py',
    });
    expect(h.panel.debugInspector?.active).toBe(true);
    act(() => {
      socket.receive({ type: 'stderr', text: 'Debugger warning: frozen modules\n' });
      socket.receive({ type: 'stderr', text: 'real trouble\n' });
      socket.receive({ type: 'status', text: 'started' });
      socket.receive({ type: 'paused', file: 'lib.util.py', line: 2 });
      socket.receive({
        type: 'stack',
        frames: [
          { id: 1, name: 'dumps', file: '/usr/lib/python3.11/json/__init__.py', line: 231 },
          { id: 2, name: 'f', file: 'lib.util.py', line: 2 },
          { id: 3, name: '<module>', file: 'main.py', line: 3 },
        ],
      });
    });
    expect(h.selected).toEqual([['t-util', { goToLine1: 2 }]]);
    expect(h.c.toolbarProps.debugPaused).toBe(true);
    expect(socket.sent.slice(1)).toEqual([JSON.stringify({ type: 'stackFrame', frameId: 2 })]);
    const inspector = inspectorStateOf(h.panel.debugInspector);
    expect([inspector.frames.map((frame) => frame.id), inspector.selectedFrameId]).toEqual([[2, 3], 2]);
    act(() => socket.receive({ type: 'paused', file: 'main.py', line: 0 }));
    expect(h.selected[1]).toEqual(['t-main']);
    expect(h.c.editorBreakpointConfig.pausedLine).toBe(0);
    act(() => socket.receive({ type: 'paused', file: 'main.py', line: 3 }));
    expect(h.c.editorBreakpointConfig.pausedLine).toBe(3);
    act(() => h.c.toolbarProps.onStepOver());
    act(() => socket.receive({ type: 'continued' }));
    expect([h.c.toolbarProps.debugPaused, h.c.editorBreakpointConfig.pausedLine]).toEqual([false, null]);
    act(() => socket.receive({ type: 'done', exit_code: 0 }));
    await act(() => run);
    await nextCommit();
    expect(h.lines()).toEqual([
      ['real trouble\n', 'error'],
      ['[debug] started', 'default'],
    ]);
    expect(h.panel.debugInspector?.active).toBe(false);
    expect(h.c.debugRunPending).toBe(false);
  });

  it('Stop while running sends "stop", again on a second press, and shows no error after it', async () => {
    const h = mount();
    let run!: Promise<void>;
    act(() => {
      run = h.c.executeDebugRun();
    });
    await act(() => h.channel.settle());
    const socket = h.channel.latest();
    act(() => socket.open());
    act(() => h.c.toolbarProps.onStop());
    act(() => h.c.toolbarProps.onStop());
    expect(socket.sent.slice(1).map((text) => JSON.parse(text).type)).toEqual(['stop', 'stop', 'stop']);
    act(() => socket.receive({ type: 'error', message: 'killed' }));
    await act(() => run);
    await nextCommit();
    expect(h.lines()).toEqual([]);
  });

  it('leaving sends "stop" and closes the channel', async () => {
    const h = mount();
    act(() => {
      void h.c.executeDebugRun();
    });
    await act(() => h.channel.settle());
    const socket = h.channel.latest();
    act(() => socket.open());
    h.view.unmount();
    expect(socket.sent.slice(1).map((text) => JSON.parse(text).type)[0]).toBe('stop');
    expect(socket.closed).toBe(true);
  });
});
