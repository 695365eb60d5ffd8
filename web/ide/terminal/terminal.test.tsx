import { act, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createBrowserShell, type BrowserShell } from '../../frame';
import { WORKSPACE_ROOT_PATH_KEY } from '../../workspace';
import {
  decodedLengthBound,
  decodeTerminalOutput,
  decodeTerminalOutputInto,
  encodeTerminalInput,
  terminalExitLine,
} from './terminalCodec';
import {
  loadTerminalShells,
  shellTerminalShellsDeps,
  TERMINAL_SHELL_STORAGE_KEY,
  terminalViewKey,
  terminalViewShown,
  useTerminalShells,
  type TerminalShellsDeps,
} from './terminalShells';
import { cancelTerminalFrame, hiddenFrameDelayMs, requestTerminalFrame } from './terminalFrames';
import {
  maxTerminalWriteBytes,
  shellTerminalDeps,
  terminalBacklogHighBytes,
  terminalBacklogLowBytes,
  TerminalSession,
  type TerminalSurface,
} from './terminalSession';

const b64 = (bytes: Uint8Array | string) => Buffer.from(bytes).toString('base64');

describe('the terminal codecs', () => {
  it.each([
    ['plain ASCII', 'ls -la\r'],
    ['multi-byte characters', 'é€😀 ñ'],
    ['a text beyond 32,768 bytes', `${'a'.repeat(32_767)}€${'😀'.repeat(9_000)}`],
    ['nothing', ''],
  ])('%s: base64 of the UTF-8 bytes, decoded back byte for byte', (_, text) => {
    const encoded = encodeTerminalInput(text);
    expect(encoded).toBe(b64(text));
    const bytes = decodeTerminalOutput(encoded);
    expect(Array.from(bytes)).toEqual(Array.from(Buffer.from(text)));
    expect(new TextDecoder().decode(bytes)).toBe(text);
  });

  it.each([
    ['padded', b64('ab'), 'ab'],
    ['unpadded', b64('ab').replace(/=+$/, ''), 'ab'],
    ['with white space', ` ${b64('abcd').slice(0, 4)}\n${b64('abcd').slice(4)} `, 'abcd'],
    ['multi-byte', b64('€😀'), '€😀'],
    ['empty', '', ''],
  ])('%s base64 decodes in place behind earlier bytes, within its length bound', (_, text, plain) => {
    const target = new Uint8Array(3 + decodedLengthBound(text)).fill(0x2a);
    const written = decodeTerminalOutputInto(text, target, 3);
    expect(written).toBe(Buffer.byteLength(plain));
    expect(Buffer.from(target.subarray(0, 3 + written)).toString()).toBe(`***${plain}`);
  });

  it('refuses text that is not base64', () => {
    expect(() => decodeTerminalOutputInto('no base64!', new Uint8Array(16), 0)).toThrow();
  });

  it('writes the exit line with the code only when one is known', () => {
    expect(terminalExitLine(0)).toBe('\r\n\x1b[90m[Shell exited with code 0]\x1b[0m\r\n');
    expect(terminalExitLine(null)).toBe('\r\n\x1b[90m[Shell exited]\x1b[0m\r\n');
  });
});

/**
 * The emulator as the session sees it: its writes (as text, and the buffers they came in), fits and focus, at a
 * size the test sets. A write is parsed at once, as the emulator does right after typing, unless the test holds
 * parsing and finishes each write with `parseNext`.
 */
function fakeSurface(width = 600, options: { holdParsing?: boolean } = {}) {
  const writes: string[] = [];
  const buffers: ArrayBufferLike[] = [];
  const unparsed: (() => void)[] = [];
  const surface: TerminalSurface & {
    writes: string[];
    buffers: ArrayBufferLike[];
    fits: number;
    focused: number;
    parseNext(): void;
  } = {
    rows: 24,
    cols: 80,
    width,
    writes,
    buffers,
    fits: 0,
    focused: 0,
    write: (data, parsed) => {
      writes.push(new TextDecoder().decode(data));
      buffers.push(data.buffer);
      if (options.holdParsing) unparsed.push(parsed);
      else parsed();
    },
    parseNext: () => unparsed.shift()?.(),
    fit: () => void surface.fits++,
    focus: () => void surface.focused++,
  };
  return surface;
}

/** Animation frames run when the test says. */
function manualFrames() {
  const frames = new Map<number, () => void>();
  let next = 1;
  return {
    request: (callback: () => void) => {
      frames.set(next, callback);
      return next++;
    },
    cancel: (handle: number) => void frames.delete(handle),
    get waiting() {
      return frames.size;
    },
    run: () => {
      const due = [...frames.values()];
      frames.clear();
      for (const callback of due) callback();
    },
  };
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

let shell: BrowserShell;

beforeEach(() => {
  shell = createBrowserShell();
  window.__ORVANTELIX__ = shell;
  window.__ORVANTELIX_SHELL__ = true;
  for (const key of ['ide_terminal_write', 'ide_terminal_resize', 'ide_terminal_kill']) shell.handle(key, () => null);
  localStorage.setItem(WORKSPACE_ROOT_PATH_KEY, '  /home/user/strategies ');
});

afterEach(() => {
  delete window.__ORVANTELIX__;
  delete window.__ORVANTELIX_SHELL__;
  localStorage.clear();
});

const commands = (key: string) => shell.calls.filter((call) => call.key === key).map((call) => call.args);
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

/** A session started on the shell double, visible, with its spawn answered by `id` (or held by the test). */
async function startedSession(options: { id?: number; shellId?: string; surface?: ReturnType<typeof fakeSurface> } = {}) {
  const frames = manualFrames();
  const surface = options.surface ?? fakeSurface();
  const spawn = deferred<number>();
  shell.handle('ide_terminal_spawn', () => spawn.promise);
  const session = new TerminalSession(surface, options.shellId, {
    ...shellTerminalDeps,
    requestFrame: frames.request,
    cancelFrame: frames.cancel,
  });
  session.setVisible(true);
  const started = session.start();
  await settle();
  if (options.id !== undefined) {
    spawn.resolve(options.id);
    await started;
  }
  return { session, surface, frames, spawn, started };
}

describe('a terminal session', () => {
  it('spawns the chosen shell in the workspace folder, fits, resizes once and focuses', async () => {
    const { surface } = await startedSession({ id: 7, shellId: ' linux-bash ' });
    expect(commands('ide_terminal_spawn')).toEqual([{ cwd: '/home/user/strategies', shellId: 'linux-bash' }]);
    expect(commands('ide_terminal_resize')).toEqual([{ id: 7, rows: 24, cols: 80 }]);
    expect(surface.focused).toBe(1);
  });

  it('without a workspace folder or a shell choice sends null for both', async () => {
    localStorage.removeItem(WORKSPACE_ROOT_PATH_KEY);
    await startedSession({ id: 1, shellId: '  ' });
    expect(commands('ide_terminal_spawn')).toEqual([{ cwd: null, shellId: null }]);
  });

  it('shows only its own session’s output and exit, a frame’s bytes in one write, the exit line behind them', async () => {
    const { session, surface, frames, spawn, started } = await startedSession();
    // Before the spawn answers nothing matches: output and typed data are dropped.
    shell.emitFromNative('ide-terminal-output', { id: 3, dataB64: b64('early') });
    session.input('dropped');
    spawn.resolve(3);
    await started;
    const euro = Buffer.from('€');
    shell.emitFromNative('ide-terminal-output', {
      id: 3,
      dataB64: b64(Buffer.concat([Buffer.from('a'), euro.subarray(0, 1)])),
    });
    shell.emitFromNative('ide-terminal-output', { id: 4, dataB64: b64('other session') });
    shell.emitFromNative('ide-terminal-output', { id: 3, data_b64: b64(euro.subarray(1)) });
    shell.emitFromNative('ide-terminal-exit', { id: 4, code: 1 });
    shell.emitFromNative('ide-terminal-exit', { id: 3, code: 0 });
    shell.emitFromNative('ide-terminal-output', null);
    expect(surface.writes).toEqual([]);
    frames.run();
    expect(surface.writes).toEqual([`a€${terminalExitLine(0)}`]);

    session.input('ls\r');
    expect(commands('ide_terminal_write')).toEqual([{ id: 3, dataB64: b64('ls\r') }]);
  });

  it('hands the emulator its next write once it has parsed the last and a frame has passed, not before', async () => {
    const surface = fakeSurface(600, { holdParsing: true });
    const { frames } = await startedSession({ id: 3, surface });
    frames.run();
    shell.emitFromNative('ide-terminal-output', { id: 3, dataB64: b64('first ') });
    frames.run();
    expect(surface.writes).toEqual(['first ']);
    shell.emitFromNative('ide-terminal-output', { id: 3, dataB64: b64('second ') });
    shell.emitFromNative('ide-terminal-output', { id: 3, dataB64: b64('third') });
    shell.emitFromNative('ide-terminal-exit', { id: 3, code: 2 });
    // Frames pass while the emulator parses: nothing is written.
    frames.run();
    expect(surface.writes).toEqual(['first ']);
    // Parsed after a frame has passed: the backlog goes on at once, in one write.
    surface.parseNext();
    expect(surface.writes).toEqual(['first ', `second third${terminalExitLine(2)}`]);
    surface.parseNext();
    frames.run();
    expect(surface.writes.length).toBe(2);
    expect(frames.waiting).toBe(0);
  });

  it('a write parsed within its frame lets the next one wait for the next frame', async () => {
    const surface = fakeSurface(600, { holdParsing: true });
    const { frames } = await startedSession({ id: 3, surface });
    frames.run();
    shell.emitFromNative('ide-terminal-output', { id: 3, dataB64: b64('one ') });
    frames.run();
    shell.emitFromNative('ide-terminal-output', { id: 3, dataB64: b64('two') });
    surface.parseNext();
    expect(surface.writes).toEqual(['one ']);
    frames.run();
    expect(surface.writes).toEqual(['one ', 'two']);
  });

  it('writes a backlog in order, in writes of at most the bound through one reused buffer, the exit line last', async () => {
    const surface = fakeSurface(600, { holdParsing: true });
    const { frames } = await startedSession({ id: 6, surface });
    frames.run();
    const pieces = Array.from({ length: Math.ceil((2.5 * maxTerminalWriteBytes) / 8192) }, (_, i) =>
      String.fromCharCode(97 + (i % 26)).repeat(8192),
    );
    for (const piece of pieces) shell.emitFromNative('ide-terminal-output', { id: 6, dataB64: b64(piece) });
    shell.emitFromNative('ide-terminal-output', { id: 6, dataB64: 'not base64!' });
    shell.emitFromNative('ide-terminal-exit', { id: 6, code: 0 });
    for (let i = 0; i < 10 && frames.waiting > 0; i++) {
      frames.run();
      surface.parseNext();
    }
    expect(frames.waiting).toBe(0);
    expect(surface.writes.length).toBe(3);
    for (const written of surface.writes) expect(written.length).toBeLessThanOrEqual(maxTerminalWriteBytes);
    expect(surface.writes.join('')).toBe(pieces.join('') + terminalExitLine(0));
    expect(new Set(surface.buffers).size).toBe(1);
    expect(surface.buffers[0]!.byteLength).toBeLessThanOrEqual(maxTerminalWriteBytes);
  });

  it('removed while the emulator parses, writes nothing more when parsing ends', async () => {
    const surface = fakeSurface(600, { holdParsing: true });
    const { session, frames } = await startedSession({ id: 8, surface });
    frames.run();
    shell.emitFromNative('ide-terminal-output', { id: 8, dataB64: b64('one') });
    frames.run();
    shell.emitFromNative('ide-terminal-output', { id: 8, dataB64: b64('two') });
    session.dispose();
    surface.parseNext();
    expect(frames.waiting).toBe(0);
    frames.run();
    expect(surface.writes).toEqual(['one']);
  });

  it('sends one resize per observation at 40 px or more, none below', async () => {
    const { session, surface } = await startedSession({ id: 5 });
    const before = commands('ide_terminal_resize').length;
    session.observe(39, 300);
    session.observe(300, 39);
    expect(commands('ide_terminal_resize').length).toBe(before);
    session.observe(40, 40);
    session.observe(40, 40);
    await settle();
    expect(commands('ide_terminal_resize').slice(before)).toEqual([
      { id: 5, rows: 24, cols: 80 },
      { id: 5, rows: 24, cols: 80 },
    ]);
    expect(surface.fits).toBe(3);
    // Hidden, observations send nothing.
    session.setVisible(false);
    session.observe(400, 400);
    expect(commands('ide_terminal_resize').length).toBe(before + 2);
  });

  it('on becoming visible fits and sends one resize on the next frame, whatever the size', async () => {
    const { session, frames } = await startedSession({ id: 2, surface: fakeSurface(10) });
    frames.run();
    const before = commands('ide_terminal_resize').length;
    session.setVisible(false);
    session.setVisible(true);
    session.setVisible(false);
    frames.run();
    expect(commands('ide_terminal_resize').length).toBe(before);
    session.setVisible(true);
    frames.run();
    await settle();
    expect(commands('ide_terminal_resize').length).toBe(before + 1);
  });

  it('removed during its spawn, kills the session that answers late and sends nothing else', async () => {
    const { session, spawn, started, surface } = await startedSession();
    session.dispose();
    spawn.resolve(9);
    await started;
    await settle();
    expect(commands('ide_terminal_kill')).toEqual([{ id: 9 }]);
    expect(commands('ide_terminal_resize')).toEqual([]);
    shell.emitFromNative('ide-terminal-output', { id: 9, dataB64: b64('late') });
    expect(surface.writes).toEqual([]);
    // Its listens are gone.
    expect(commands('plugin:event|unlisten').length).toBe(2);
  });

  it('removed after start-up, kills its session once and shows no exit line for it', async () => {
    const { session, frames, surface } = await startedSession({ id: 4 });
    session.dispose();
    shell.emitFromNative('ide-terminal-exit', { id: 4, code: null });
    frames.run();
    expect(commands('ide_terminal_kill')).toEqual([{ id: 4 }]);
    expect(surface.writes).toEqual([]);
  });

  it('a rejected spawn shows one red line with the error and leaves no session', async () => {
    const { session, frames, spawn, started, surface } = await startedSession();
    spawn.reject('unknown or unavailable terminal shell: gone');
    await started;
    frames.run();
    expect(surface.writes).toEqual(['\r\n\x1b[31munknown or unavailable terminal shell: gone\x1b[0m\r\n']);
    session.input('x');
    expect(commands('ide_terminal_write')).toEqual([]);
  });
});

/** Delivers output as the native side does and answers what the page's output listener returned for it. */
function deliverOutput(payload: unknown): unknown {
  const [listener] = commands('plugin:event|listen').filter((args) => args.event === 'ide-terminal-output');
  if (listener === undefined) return undefined;
  return shell.runCallback(Number(listener.handler), { event: 'ide-terminal-output', id: 1, payload });
}

/**
 * Native reads of `total` bytes (a multiple of 3) in base64, 6,144 bytes each: their decoded-length bounds are
 * exact, so the test knows the waiting bytes to the byte.
 */
function reads(total: number): string[] {
  const pieces: string[] = [];
  for (let left = total; left > 0; left -= 6144) pieces.push(b64('o'.repeat(Math.min(6144, left))));
  return pieces;
}

/** Delivers `total` bytes of a session's output as native reads; what the listener answered for each read. */
function deliverReads(total: number, id: number): unknown[] {
  return reads(total).map((dataB64) => deliverOutput({ id, dataB64 }));
}

/** One byte whose unpadded base64 bounds to exactly one byte: it takes a count of waiting bytes up by one. */
const oneByte = b64('x').replace(/=+$/, '');

/** Follows a promise's settling without awaiting it. */
function watch(promise: unknown) {
  const state = { settled: false };
  void (promise as Promise<void>).then(() => {
    state.settled = true;
  });
  return state;
}

describe('a terminal session holding back a shell that outputs faster than the emulator parses', () => {
  async function heldSession() {
    const surface = fakeSurface(600, { holdParsing: true });
    const started = await startedSession({ id: 3, surface });
    started.frames.run();
    const output = (dataB64: string) => deliverOutput({ id: 3, dataB64 });
    return { ...started, output };
  }

  it('answers nothing below the high mark, a promise at it, and that same promise for the backlog’s further output', async () => {
    expect(terminalBacklogLowBytes).toBeLessThan(terminalBacklogHighBytes);
    const { output } = await heldSession();
    const below = deliverReads(terminalBacklogHighBytes - 1, 3);
    expect(below.every((answer) => answer === undefined)).toBe(true);
    const held = output(oneByte);
    expect(held).toBeInstanceOf(Promise);
    expect(output(b64('more'))).toBe(held);
    expect(output(oneByte)).toBe(held);
  });

  it('counts the write the emulator still parses among the waiting bytes', async () => {
    const { output, frames } = await heldSession();
    deliverReads(terminalBacklogHighBytes - 1, 3);
    frames.run();
    expect(output(oneByte)).toBeInstanceOf(Promise);
  });

  it('releases the shell only once the emulator has parsed enough to be at the low mark, then starts a new backlog', async () => {
    const { output, frames, surface } = await heldSession();
    const total = terminalBacklogHighBytes + 2;
    const answers = deliverReads(total, 3);
    const held = answers.at(-1);
    expect(held).toBeInstanceOf(Promise);
    const release = watch(held);
    let parsedBytes = 0;
    for (let step = 0; step < 10 && !release.settled; step++) {
      frames.run();
      await settle();
      expect(release.settled).toBe(false);
      surface.parseNext();
      parsedBytes = surface.writes.join('').length;
      await settle();
      expect(release.settled).toBe(total - parsedBytes <= terminalBacklogLowBytes);
    }
    expect(release.settled).toBe(true);
    expect(surface.writes.length).toBeGreaterThan(1);
    // The episode is over: output below the mark goes through, the next backlog holds with a new promise.
    expect(output(b64('after'))).toBeUndefined();
    const next = deliverReads(terminalBacklogHighBytes, 3);
    expect(next.at(-1)).toBeInstanceOf(Promise);
    expect(next.at(-1)).not.toBe(held);
  });

  it('releases the shell as output that is not base64 is dropped', async () => {
    const { output, frames } = await heldSession();
    const garbage = '!'.repeat(8192);
    let held: unknown;
    while (held === undefined) held = output(garbage);
    const release = watch(held);
    for (let step = 0; step < 10 && !release.settled; step++) {
      frames.run();
      await settle();
    }
    expect(release.settled).toBe(true);
  });

  it('releases the shell when the view is removed, its output still unparsed', async () => {
    const { output, session, frames } = await heldSession();
    const held = deliverReads(terminalBacklogHighBytes + 2, 3).at(-1);
    frames.run();
    const release = watch(held);
    session.dispose();
    await settle();
    expect(release.settled).toBe(true);
    expect(output(b64('late'))).toBeUndefined();
  });

  it('releases the shell at its exit event, whose line still comes after the whole backlog', async () => {
    const { output, frames, surface } = await heldSession();
    const held = deliverReads(terminalBacklogHighBytes + 2, 3).at(-1);
    const release = watch(held);
    shell.emitFromNative('ide-terminal-exit', { id: 3, code: 0 });
    await settle();
    expect(release.settled).toBe(true);
    // Output still on its way after the exit is shown but never held.
    expect(output(b64('tail'))).toBeUndefined();
    for (let step = 0; step < 10 && frames.waiting > 0; step++) {
      frames.run();
      surface.parseNext();
    }
    expect(surface.writes.join('') === 'o'.repeat(terminalBacklogHighBytes + 2) + terminalExitLine(0) + 'tail').toBe(true);
  });

  it('never holds output of other sessions, nor output before its own session is known', async () => {
    const { session, spawn, started, frames } = await startedSession({ surface: fakeSurface(600, { holdParsing: true }) });
    const early = deliverReads(terminalBacklogHighBytes + 2, 3);
    expect(early.every((answer) => answer === undefined)).toBe(true);
    spawn.resolve(3);
    await started;
    frames.run();
    const others = deliverReads(terminalBacklogHighBytes + 2, 4);
    expect(others.every((answer) => answer === undefined)).toBe(true);
    const held = deliverReads(terminalBacklogHighBytes + 2, 3).at(-1);
    expect(held).toBeInstanceOf(Promise);
    expect(deliverOutput({ id: 4, dataB64: b64('other') })).toBeUndefined();
    session.dispose();
  });
});

describe('the terminal’s frames', () => {
  let visibility: DocumentVisibilityState;
  let animations: Map<number, FrameRequestCallback>;

  beforeEach(() => {
    visibility = 'visible';
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => visibility });
    animations = new Map();
    let nextAnimation = 1;
    vi.spyOn(window, 'requestAnimationFrame').mockImplementation((callback) => {
      animations.set(nextAnimation, callback);
      return nextAnimation++;
    });
    vi.spyOn(window, 'cancelAnimationFrame').mockImplementation((handle) => void animations.delete(handle));
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  });

  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
    delete (document as { visibilityState?: unknown }).visibilityState;
  });

  const runAnimations = () => {
    const due = [...animations.values()];
    animations.clear();
    for (const callback of due) callback(0);
  };
  const hide = () => {
    visibility = 'hidden';
    document.dispatchEvent(new Event('visibilitychange'));
  };

  it('are the production session’s frames', () => {
    expect(shellTerminalDeps.requestFrame).toBe(requestTerminalFrame);
    expect(shellTerminalDeps.cancelFrame).toBe(cancelTerminalFrame);
  });

  it('run on animation frames while the page is shown, and not on timers', () => {
    let runs = 0;
    requestTerminalFrame(() => runs++);
    vi.advanceTimersByTime(10 * hiddenFrameDelayMs);
    expect(runs).toBe(0);
    runAnimations();
    expect(runs).toBe(1);
  });

  it('run on a short timer while the page is hidden', () => {
    hide();
    let runs = 0;
    requestTerminalFrame(() => runs++);
    expect(animations.size).toBe(0);
    vi.advanceTimersByTime(hiddenFrameDelayMs - 1);
    expect(runs).toBe(0);
    vi.advanceTimersByTime(1);
    expect(runs).toBe(1);
  });

  it('asked for while shown, move to the timer when the page is hidden and run once', () => {
    let runs = 0;
    requestTerminalFrame(() => runs++);
    hide();
    expect(animations.size).toBe(0);
    vi.advanceTimersByTime(hiddenFrameDelayMs);
    expect(runs).toBe(1);
    hide();
    vi.advanceTimersByTime(10 * hiddenFrameDelayMs);
    expect(runs).toBe(1);
  });

  it.each([
    ['shown', false],
    ['hidden', true],
  ])('cancelled while the page is %s, never run', (_, hidden) => {
    if (hidden) hide();
    let runs = 0;
    cancelTerminalFrame(requestTerminalFrame(() => runs++));
    hide();
    runAnimations();
    vi.advanceTimersByTime(10 * hiddenFrameDelayMs);
    expect(runs).toBe(0);
  });
});

/** Storage in memory, or one that fails. */
function memoryStorage(initial: Record<string, string> = {}, failing = false) {
  const items = new Map(Object.entries(initial));
  return {
    items,
    getItem: (key: string) => {
      if (failing) throw new Error('storage unavailable');
      return items.get(key) ?? null;
    },
    setItem: (key: string, value: string) => void items.set(key, value),
  };
}

const listed = [
  { id: 'linux-bash', label: 'Bash' },
  { id: 'linux-sh', label: 'sh' },
];

describe('the shell list and the stored choice', () => {
  it.each([
    ['nothing stored: the first listed shell, stored', {}, 'linux-bash'],
    ['a listed stored id is kept', { [TERMINAL_SHELL_STORAGE_KEY]: 'linux-sh' }, 'linux-sh'],
    ['a stale stored id is replaced by the first listed', { [TERMINAL_SHELL_STORAGE_KEY]: 'windows-cmd' }, 'linux-bash'],
  ])('%s', async (_, stored, chosen) => {
    const storage = memoryStorage(stored);
    const deps: TerminalShellsDeps = { isDesktopShell: () => true, listShells: async () => listed, storage: () => storage };
    await expect(loadTerminalShells(deps)).resolves.toEqual({ shells: listed, selectedId: chosen });
    expect(storage.items.get(TERMINAL_SHELL_STORAGE_KEY)).toBe(chosen);
  });

  it.each([
    ['a failed list', { listShells: (): Promise<unknown> => Promise.reject('boom'), failing: false }],
    ['an answer that is no list', { listShells: async (): Promise<unknown> => ({}), failing: false }],
    ['unreadable storage', { listShells: async (): Promise<unknown> => listed, failing: true }],
  ])('%s gives no shells and no choice, and the view starts the default shell', async (_, { listShells, failing }) => {
    const storage = memoryStorage({}, failing);
    const deps: TerminalShellsDeps = { isDesktopShell: () => true, listShells, storage: () => storage };
    const { result } = renderHook(() => useTerminalShells(deps));
    expect(result.current.loaded).toBe(false);
    expect(terminalViewShown(true, true, result.current)).toBe(false);
    await waitFor(() => expect(result.current.loaded).toBe(true));
    expect(result.current.shells).toEqual([]);
    expect(result.current.selectedId).toBe('');
    expect(terminalViewShown(true, true, result.current)).toBe(true);
    expect(terminalViewKey(result.current)).toBe('0-default');
  });

  it('choosing a shell stores it and gives the view a new key; Restart does too', async () => {
    const storage = memoryStorage();
    const deps: TerminalShellsDeps = { isDesktopShell: () => true, listShells: async () => listed, storage: () => storage };
    const { result } = renderHook(() => useTerminalShells(deps));
    await waitFor(() => expect(result.current.loaded).toBe(true));
    expect(terminalViewKey(result.current)).toBe('0-linux-bash');
    act(() => result.current.choose('linux-sh'));
    expect(storage.items.get(TERMINAL_SHELL_STORAGE_KEY)).toBe('linux-sh');
    expect(terminalViewKey(result.current)).toBe('1-linux-sh');
    act(() => result.current.restart());
    expect(terminalViewKey(result.current)).toBe('2-linux-sh');
  });

  it('outside the desktop shell asks nothing and shows the view once the tab opened', () => {
    let asked = 0;
    const deps: TerminalShellsDeps = {
      ...shellTerminalShellsDeps,
      isDesktopShell: () => false,
      listShells: async () => void asked++,
    };
    const { result } = renderHook(() => useTerminalShells(deps));
    expect(result.current.loaded).toBe(true);
    expect(asked).toBe(0);
    expect(terminalViewShown(false, false, result.current)).toBe(false);
    expect(terminalViewShown(true, false, result.current)).toBe(true);
  });
});
