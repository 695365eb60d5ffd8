// One terminal view's session with the native shell: start-up (listens, spawn, first fit), typed data out,
// output and the exit line in, resizes, and the removal that kills the session. The emulator is behind
// `TerminalSurface`, so the whole life of a session runs without a page.

import {
  ideTerminalKill,
  ideTerminalResize,
  ideTerminalSpawn,
  ideTerminalWrite,
  onTerminalExit,
  onTerminalOutput,
  type TerminalExit,
  type TerminalOutput,
} from '../../frame';
import { describeError } from '../naming/shellChecks';
import { getWorkspaceRootPath } from '../workspace/workspaceFile';
import { decodeTerminalOutput, encodeTerminalInput, terminalErrorLine, terminalExitLine } from './terminalCodec';

/** What the session needs of the emulator: its size, byte writes, fitting to its element and focus. */
export interface TerminalSurface {
  readonly rows: number;
  readonly cols: number;
  /** The element's width in pixels. */
  readonly width: number;
  write(data: Uint8Array): void;
  fit(): void;
  focus(): void;
}

export interface TerminalSessionDeps {
  spawn(cwd: string | null, shellId: string | null): Promise<number>;
  write(id: number, dataB64: string): Promise<unknown>;
  resize(id: number, rows: number, cols: number): Promise<unknown>;
  kill(id: number): Promise<unknown>;
  onOutput(handler: (output: TerminalOutput) => void): Promise<() => void>;
  onExit(handler: (exit: TerminalExit) => void): Promise<() => void>;
  workspaceRoot(): string;
  requestFrame(callback: () => void): number;
  cancelFrame(handle: number): void;
}

export const shellTerminalDeps: TerminalSessionDeps = {
  spawn: (cwd, shellId) => ideTerminalSpawn(cwd, shellId),
  write: ideTerminalWrite,
  resize: ideTerminalResize,
  kill: ideTerminalKill,
  onOutput: onTerminalOutput,
  onExit: onTerminalExit,
  workspaceRoot: () => getWorkspaceRootPath(),
  requestFrame: (callback) => requestAnimationFrame(callback),
  cancelFrame: (handle) => cancelAnimationFrame(handle),
};

/** Below this width or height an observed size is a layout in passing: nothing is fitted or sent. */
export const minTerminalSizePx = 40;

const utf8 = new TextEncoder();
const ignore = () => undefined;

export class TerminalSession {
  private sessionId: number | null = null;
  private removed = false;
  private visible = false;
  private readonly stops: (() => void)[] = [];
  /** Output and lines waiting for the next frame, in arrival order: a frame's bytes go in one write. */
  private pending: Uint8Array[] = [];
  private flushFrame: number | null = null;
  private visibleFrame: number | null = null;

  constructor(
    private readonly surface: TerminalSurface,
    private readonly shellId: string | undefined,
    private readonly deps: TerminalSessionDeps = shellTerminalDeps,
  ) {}

  get id(): number | null {
    return this.sessionId;
  }

  /** Listens, spawns in the workspace folder and fits; a failure shows one red line and leaves no session. */
  async start(): Promise<void> {
    try {
      for (const listen of [
        () => this.deps.onOutput((output) => this.output(output)),
        () => this.deps.onExit((exit) => this.exit(exit)),
      ]) {
        const stop = await listen();
        if (this.removed) {
          stop();
          return;
        }
        this.stops.push(stop);
      }
      const cwd = this.deps.workspaceRoot().trim() || null;
      const shell = typeof this.shellId === 'string' && this.shellId.trim() !== '' ? this.shellId.trim() : null;
      const id = await this.deps.spawn(cwd, shell);
      if (this.removed) {
        void this.deps.kill(id).catch(ignore);
        return;
      }
      this.sessionId = id;
      if (this.visible && this.surface.width >= minTerminalSizePx) await this.fitAndResize();
      if (this.visible) this.surface.focus();
    } catch (error) {
      if (!this.removed) this.queue(utf8.encode(terminalErrorLine(describeError(error))));
    }
  }

  /** Data the emulator produced (keys, pastes, its replies); dropped until the session is known. */
  input(data: string): void {
    if (this.sessionId === null) return;
    void this.deps.write(this.sessionId, encodeTerminalInput(data)).catch(ignore);
  }

  /** One size observation of the element: each one that passes the size test fits and sends one resize. */
  observe(width: number, height: number): void {
    if (!this.visible || width < minTerminalSizePx || height < minTerminalSizePx) return;
    void this.fitAndResize();
  }

  /** On becoming visible the next frame fits, resizes and focuses (no size test: the layer was just shown). */
  setVisible(visible: boolean): void {
    if (visible === this.visible) return;
    this.visible = visible;
    this.cancelVisibleFrame();
    if (!visible) return;
    this.visibleFrame = this.deps.requestFrame(() => {
      this.visibleFrame = null;
      void this.fitAndResize();
      if (this.sessionId !== null) this.surface.focus();
    });
  }

  /** Ends the view's part: later events are ignored, the session (if any) is killed without waiting. */
  dispose(): void {
    this.removed = true;
    const id = this.sessionId;
    this.sessionId = null;
    this.cancelVisibleFrame();
    if (this.flushFrame !== null) this.deps.cancelFrame(this.flushFrame);
    this.flushFrame = null;
    this.pending = [];
    for (const stop of this.stops.splice(0)) stop();
    if (id !== null) void this.deps.kill(id).catch(ignore);
  }

  private async fitAndResize(): Promise<void> {
    try {
      this.surface.fit();
    } catch {
      // the element may be detached for a moment; the next observation fits again
    }
    if (this.sessionId === null) return;
    await this.deps.resize(this.sessionId, this.surface.rows, this.surface.cols).catch(ignore);
  }

  private output(output: TerminalOutput | null | undefined): void {
    if (!output || this.sessionId === null || output.id !== this.sessionId) return;
    const loose = output as TerminalOutput & { data_b64?: unknown };
    const data: unknown = loose.dataB64 ?? loose.data_b64;
    if (typeof data !== 'string') return;
    this.queue(decodeTerminalOutput(data));
  }

  private exit(exit: TerminalExit | null | undefined): void {
    if (!exit || this.sessionId === null || exit.id !== this.sessionId) return;
    this.queue(utf8.encode(terminalExitLine(exit.code)));
  }

  private queue(bytes: Uint8Array): void {
    this.pending.push(bytes);
    if (this.flushFrame !== null) return;
    this.flushFrame = this.deps.requestFrame(() => this.flush());
  }

  private flush(): void {
    this.flushFrame = null;
    const chunks = this.pending;
    this.pending = [];
    if (chunks.length === 0 || this.removed) return;
    if (chunks.length === 1) {
      this.surface.write(chunks[0]!);
      return;
    }
    const joined = new Uint8Array(chunks.reduce((sum, chunk) => sum + chunk.length, 0));
    let at = 0;
    for (const chunk of chunks) {
      joined.set(chunk, at);
      at += chunk.length;
    }
    this.surface.write(joined);
  }

  private cancelVisibleFrame(): void {
    if (this.visibleFrame !== null) this.deps.cancelFrame(this.visibleFrame);
    this.visibleFrame = null;
  }
}
