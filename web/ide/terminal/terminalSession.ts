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
import { describeError } from '../../workspace';
import { getWorkspaceRootPath } from '../../workspace';
import {
  decodedLengthBound,
  decodeTerminalOutputInto,
  encodeTerminalInput,
  terminalErrorLine,
  terminalExitLine,
} from './terminalCodec';
import { cancelTerminalFrame, requestTerminalFrame } from './terminalFrames';

/** What the session needs of the emulator: its size, byte writes, fitting to its element and focus. */
export interface TerminalSurface {
  readonly rows: number;
  readonly cols: number;
  /** The element's width in pixels. */
  readonly width: number;
  /** Hands bytes to the emulator; `parsed` runs once it has parsed them (the bytes are not kept after that). */
  write(data: Uint8Array, parsed: () => void): void;
  fit(): void;
  focus(): void;
}

export interface TerminalSessionDeps {
  spawn(cwd: string | null, shellId: string | null): Promise<number>;
  write(id: number, dataB64: string): Promise<unknown>;
  resize(id: number, rows: number, cols: number): Promise<unknown>;
  kill(id: number): Promise<unknown>;
  /** A promise the handler returns holds further output of the shell until it settles. */
  onOutput(handler: (output: TerminalOutput) => void | PromiseLike<void>): Promise<() => void>;
  onExit(handler: (exit: TerminalExit) => void): Promise<() => void>;
  workspaceRoot(): string;
  /** The next animation frame (a short timer while the page is hidden, where frames do not run). */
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
  requestFrame: requestTerminalFrame,
  cancelFrame: cancelTerminalFrame,
};

/** Below this width or height an observed size is a layout in passing: nothing is fitted or sent. */
export const minTerminalSizePx = 40;

/**
 * The most bytes one write hands the emulator (unless a single piece of output is larger). A backlog goes out
 * in writes of this size, each after the last was parsed, so the emulator never holds more than one and the
 * page stays responsive between them.
 */
export const maxTerminalWriteBytes = 2 * 1024 * 1024;

/**
 * Output waiting for the emulator (queued, plus the write it parses) at or above this many bytes holds the shell
 * back: the output listener answers a promise, and the native side stops reading the shell until it settles.
 * Without it a fast command's output piles up in the page without bound.
 */
export const terminalBacklogHighBytes = 16 * 1024 * 1024;

/** A held-back shell goes on once the waiting output has drained to this many bytes. */
export const terminalBacklogLowBytes = 4 * 1024 * 1024;

/** Output as it came (base64) or a line of the view's own, as bytes. */
type PendingOutput = string | Uint8Array;

const pendingBound = (item: PendingOutput) => (typeof item === 'string' ? decodedLengthBound(item) : item.length);

const utf8 = new TextEncoder();
const ignore = () => undefined;

export class TerminalSession {
  private sessionId: number | null = null;
  private removed = false;
  private visible = false;
  private readonly stops: (() => void)[] = [];
  /**
   * Output and lines not yet written, in arrival order, from `pendingStart` on. Base64 is decoded only when
   * written, straight into `writeBuffer`: one write per frame at most, and none while the last is unparsed.
   * Output that arrives while nothing is written waits for the next frame, so a frame's output goes in one
   * write.
   */
  private pending: PendingOutput[] = [];
  private pendingStart = 0;
  private writeBuffer = new Uint8Array(0);
  /** A write has been handed to the emulator and not parsed yet; `writeBuffer` is its. */
  private parsing = false;
  /** An animation frame has run since the last write: at most one write goes out per frame. */
  private frameSinceWrite = true;
  private flushFrame: number | null = null;
  private visibleFrame: number | null = null;
  /** Decoded-length bounds of the pieces in `pending`, kept as they come and go. */
  private pendingBytes = 0;
  /** The length of the write the emulator parses (0 when none). */
  private parsingBytes = 0;
  /**
   * The promise that holds the shell's output during one backlog, from the high mark until the waiting bytes
   * are down to the low mark; null outside a backlog. It always settles: on draining, the exit or removal.
   */
  private backlog: { held: Promise<void>; release: () => void } | null = null;
  private exited = false;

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
    this.pendingStart = 0;
    this.pendingBytes = 0;
    this.parsingBytes = 0;
    this.writeBuffer = new Uint8Array(0);
    this.releaseBacklog();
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

  /** Queues the session's output; answers the backlog's promise while the shell is to be held back. */
  private output(output: TerminalOutput | null | undefined): Promise<void> | undefined {
    if (!output || this.sessionId === null || output.id !== this.sessionId) return undefined;
    const loose = output as TerminalOutput & { data_b64?: unknown };
    const data: unknown = loose.dataB64 ?? loose.data_b64;
    if (typeof data !== 'string') return undefined;
    this.queue(data);
    return this.holdBack();
  }

  /** The shell has ended: nothing more is held back (its line still waits behind the output). */
  private exit(exit: TerminalExit | null | undefined): void {
    if (!exit || this.sessionId === null || exit.id !== this.sessionId) return;
    this.queue(utf8.encode(terminalExitLine(exit.code)));
    this.exited = true;
    this.releaseBacklog();
  }

  private waitingBytes(): number {
    return this.pendingBytes + this.parsingBytes;
  }

  /** One promise per backlog: made at the high mark, answered for every output until it is released. */
  private holdBack(): Promise<void> | undefined {
    if (this.backlog === null && !this.exited && this.waitingBytes() >= terminalBacklogHighBytes) {
      let release!: () => void;
      const held = new Promise<void>((resolve) => {
        release = resolve;
      });
      this.backlog = { held, release };
    }
    return this.backlog?.held;
  }

  private releaseIfDrained(): void {
    if (this.backlog !== null && this.waitingBytes() <= terminalBacklogLowBytes) this.releaseBacklog();
  }

  private releaseBacklog(): void {
    const backlog = this.backlog;
    this.backlog = null;
    backlog?.release();
  }

  private queue(item: PendingOutput): void {
    this.pending.push(item);
    this.pendingBytes += pendingBound(item);
    if (this.flushFrame === null && !this.parsing) this.flushFrame = this.deps.requestFrame(() => this.frame());
  }

  private frame(): void {
    this.flushFrame = null;
    this.frameSinceWrite = true;
    this.writeNext();
  }

  /**
   * Hands the emulator the next write, unless it still parses the last one or no frame has passed since that
   * one; every write asks for the frame that allows the next.
   */
  private writeNext(): void {
    if (this.removed || this.parsing || !this.frameSinceWrite) return;
    const bytes = this.takeWrite();
    if (bytes === null) return;
    this.frameSinceWrite = false;
    this.flushFrame ??= this.deps.requestFrame(() => this.frame());
    if (bytes.length === 0) {
      this.releaseIfDrained();
      return;
    }
    this.parsing = true;
    this.parsingBytes = bytes.length;
    try {
      this.surface.write(bytes, () => this.parsed());
    } catch (error) {
      this.parsing = false;
      this.parsingBytes = 0;
      this.releaseIfDrained();
      throw error;
    }
  }

  /** A backlog goes on at once when a frame has passed since the last write, else with the next frame. */
  private parsed(): void {
    this.parsing = false;
    this.parsingBytes = 0;
    this.releaseIfDrained();
    this.writeNext();
  }

  /**
   * The next write's bytes, decoded into the reused buffer: pending pieces up to `maxTerminalWriteBytes` (at
   * least one). Null when nothing is pending; empty when the pieces taken held nothing (or no base64).
   */
  private takeWrite(): Uint8Array | null {
    const { pending } = this;
    const start = this.pendingStart;
    if (start === pending.length) return null;
    let end = start;
    let bound = 0;
    while (end < pending.length) {
      const next = pendingBound(pending[end]!);
      if (end > start && bound + next > maxTerminalWriteBytes) break;
      bound += next;
      end++;
    }
    if (this.writeBuffer.length < bound) {
      const grown = Math.min(maxTerminalWriteBytes, Math.max(2 * this.writeBuffer.length, 64 * 1024));
      this.writeBuffer = new Uint8Array(Math.max(bound, grown));
    }
    const buffer = this.writeBuffer;
    let length = 0;
    for (let i = start; i < end; i++) {
      const item = pending[i]!;
      if (typeof item === 'string') {
        try {
          length += decodeTerminalOutputInto(item, buffer, length);
        } catch {
          // output that is not base64 is dropped, as one bad event would be
        }
      } else {
        buffer.set(item, length);
        length += item.length;
      }
    }
    this.dropTaken(end);
    this.pendingBytes -= bound;
    return buffer.subarray(0, length);
  }

  /** Forgets the pieces before `end`; the list is compacted once the written part is the larger one. */
  private dropTaken(end: number): void {
    if (end === this.pending.length) {
      this.pending = [];
      this.pendingStart = 0;
    } else if (end > this.pending.length / 2) {
      this.pending = this.pending.slice(end);
      this.pendingStart = 0;
    } else {
      this.pending.fill('', this.pendingStart, end);
      this.pendingStart = end;
    }
  }

  private cancelVisibleFrame(): void {
    if (this.visibleFrame !== null) this.deps.cancelFrame(this.visibleFrame);
    this.visibleFrame = null;
  }
}
