// The page's one client of the engine's forward-run socket: every run, the bulk job and the live chart
// stream share it, and frames are routed to listeners by `run_id`.
import { appendRunEvent, logHubFrame } from '../../workspace';
import { isObject } from '../../frame';

export const hubMaxReconnectAttempts = 12;
export const chartWatchRunId = '__ide_chart_watch__';
export const forwardHubOperation = 'py-core.ws.forward_run';
export const hubErrorText = 'Forward run hub: WebSocket error';

const socketOpen = 1;
const reconnectBaseMs = 800;
const reconnectFactor = 1.5;
const reconnectCapMs = 30000;
/** How long a stop waits for its `stopped` before it counts as never answered (see `countSessions`). */
export const staleStopWindowMs = 60000;

/** A frame of the engine. */
export interface HubFrame {
  type?: string;
  run_id?: string;
  [field: string]: unknown;
}

/** An action of the client; bulk starts carry the generation they were made in until they leave. */
export interface HubAction {
  action: string;
  run_id?: string;
  _bulkWireGen?: number;
  [field: string]: unknown;
}

export type HubFrameListener = (frame: HubFrame) => void;

/** What the hub needs of a WebSocket. */
export interface HubSocket {
  readonly readyState: number;
  send(text: string): void;
  onopen: ((event: unknown) => void) | null;
  onerror: ((event: unknown) => void) | null;
  onclose: ((event: { code?: number; wasClean?: boolean }) => void) | null;
  onmessage: ((event: { data: unknown }) => void) | null;
}

export interface HubClock {
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface ForwardRunHubDeps {
  /** The socket's address (ws://127.0.0.1:<port>/ws/forward_run). */
  socketUrl(): Promise<string>;
  createSocket(url: string): HubSocket;
  reportFailure(operation: string, kind: string, message: string, body?: unknown): void;
  clock?: HubClock;
  /** Holds the credentials an action carries as secret values of the page until the run ends (S2 scrubs them). */
  secrets?: HubSecrets;
  /** Whether runs are marked active: while they are, reconnects go on at the back-off cap past the 12th. */
  hasActiveRuns?: () => boolean;
  now?: () => number;
}

export interface HubSecrets {
  isSecretKey(key: string): boolean;
  /** Holds the values until the returned release is called. */
  hold(values: readonly string[]): () => void;
}

export type HubState = 'closed' | 'connecting' | 'open' | 'waiting';

const globalClock: HubClock = {
  setTimeout: (callback, ms) => globalThis.setTimeout(callback, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof globalThis.setTimeout>),
};

function isBulkStartAction(action: Record<string, unknown>): boolean {
  const name = typeof action.action === 'string' ? action.action.toLowerCase() : '';
  return name === 'bulk_start' || name === 'bulk_resume';
}

/** The delay before automatic reconnect number `attempts + 1`. */
export function hubReconnectDelayMs(attempts: number): number {
  return Math.min(reconnectCapMs, Math.round(reconnectBaseMs * reconnectFactor ** attempts));
}

/** Wire form of an action: a bulk start leaves without its generation tag. */
export function serializeHubAction(action: unknown): string {
  if (isObject(action) && isBulkStartAction(action) && Object.hasOwn(action, '_bulkWireGen')) {
    const { _bulkWireGen: _dropped, ...wire } = action;
    return JSON.stringify(wire);
  }
  return JSON.stringify(action);
}

/** The string values under secret-looking keys of an action (broker key and secret, OAuth tokens), at any depth. */
export function actionSecretValues(action: unknown, isSecretKey: (key: string) => boolean): string[] {
  const found: string[] = [];
  const walk = (value: unknown, depth: number) => {
    if (depth > 8 || typeof value !== 'object' || value === null) return;
    for (const [key, inner] of Object.entries(value)) {
      if (typeof inner === 'string' && inner !== '' && isSecretKey(key)) found.push(inner);
      else walk(inner, depth + 1);
    }
  };
  walk(action, 0);
  return found;
}

// Bulk starts carry no run id of their own; their credentials are held until the job stops.
const bulkSecretsKey = '\u0000bulk';

/** The text of a failure report for an `error` or `user_error` frame. */
export function hubFrameFailureText(frame: HubFrame): string {
  const parts: string[] = [];
  if (frame.code !== undefined && frame.code !== null) parts.push(`[${String(frame.code)}]`);
  const message = typeof frame.message === 'string' && frame.message !== '' ? frame.message : String(frame.type);
  parts.push(frame.where !== undefined && frame.where !== null ? `${String(frame.where)}: ${message}` : message);
  if (frame.retryable === true) parts.push('(retryable)');
  return parts.join(' ');
}

export class ForwardRunHub {
  private socket: HubSocket | null = null;
  /** Serial of the newest socket: events of older sockets end only their own socket. */
  private socketSerial = 0;
  private pending: Promise<void> | null = null;
  private reconnectTimer: unknown = null;
  private attempts = 0;
  private queue: string[] = [];
  private readonly listeners = new Map<string, Set<HubFrameListener>>();
  private readonly startedRuns = new Set<string>();
  private readonly reconnectHooks = new Set<() => void>();
  private closedUncleanly = false;
  /** When the engine was lost (a close without a clean 1000/1001), until a connection opens again. */
  private lostAtMs: number | null = null;
  private readonly linkListeners = new Set<() => void>();
  /** Per run id: when each stop whose `stopped` has not come yet was sent, oldest first. */
  private readonly unansweredStops = new Map<string, number[]>();
  /** Per run id: `stopped` frames still due to sessions older than the last `start` sent, and when it went. */
  private readonly staleStopped = new Map<string, { count: number; startedAtMs: number }>();
  /** Releases of the credentials held for each run, by run id. */
  private readonly runSecrets = new Map<string, Array<() => void>>();
  private bulkGeneration = 0;
  private readonly clock: HubClock;

  constructor(private readonly deps: ForwardRunHubDeps) {
    this.clock = deps.clock ?? globalClock;
  }

  get state(): HubState {
    if (this.pending) return 'connecting';
    if (this.socket?.readyState === socketOpen) return 'open';
    if (this.reconnectTimer !== null) return 'waiting';
    return 'closed';
  }

  get reconnectAttempts(): number {
    return this.attempts;
  }

  get queuedTexts(): readonly string[] {
    return [...this.queue];
  }

  get currentBulkGeneration(): number {
    return this.bulkGeneration;
  }

  private isOpen(): boolean {
    return this.socket !== null && this.socket.readyState === socketOpen;
  }

  connectForwardHub(): Promise<void> {
    if (this.isOpen()) return Promise.resolve();
    if (this.pending) return this.pending;
    const connection = this.openSocket();
    this.pending = connection;
    return connection;
  }

  private async openSocket(): Promise<void> {
    const serial = ++this.socketSerial;
    let socket: HubSocket;
    try {
      const url = await this.deps.socketUrl();
      if (serial !== this.socketSerial) throw new Error(hubErrorText);
      socket = this.deps.createSocket(url);
    } catch (error) {
      if (serial === this.socketSerial) this.pending = null;
      const message = error instanceof Error ? error.message : String(error);
      this.deps.reportFailure(forwardHubOperation, 'resolve_url', message, error);
      throw error;
    }
    this.socket = socket;
    const current = () => serial === this.socketSerial;
    return new Promise<void>((resolve, reject) => {
      socket.onopen = () => {
        if (!current()) return;
        this.pending = null;
        this.cancelReconnectTimer();
        this.attempts = 0;
        this.flushHubQueue();
        for (const hook of [...this.reconnectHooks]) {
          try {
            hook();
          } catch {
            // One hook's failure does not keep the others from running.
          }
        }
        this.closedUncleanly = false;
        // Cleared after the hooks, which take the lost runs off the running state first.
        this.setLostAt(null);
        resolve();
      };
      socket.onerror = () => {
        if (current()) {
          this.pending = null;
          if (this.socket === socket) this.socket = null;
          this.deps.reportFailure(forwardHubOperation, 'connection', hubErrorText);
        }
        reject(new Error(hubErrorText));
      };
      socket.onclose = (event) => {
        // An open that never came ends this attempt too.
        reject(new Error(hubErrorText));
        if (!current()) return;
        this.pending = null;
        if (this.socket === socket) this.socket = null;
        this.listeners.clear();
        this.startedRuns.clear();
        this.unansweredStops.clear();
        this.staleStopped.clear();
        const code = typeof event?.code === 'number' ? event.code : 0;
        const clean = event?.wasClean === true;
        const reconnect = !(clean && (code === 1000 || code === 1001));
        this.closedUncleanly = reconnect;
        if (reconnect && this.lostAtMs === null) this.setLostAt(this.now());
        if (reconnect) {
          this.scheduleHubReconnect();
        } else {
          this.cancelReconnectTimer();
          this.attempts = 0;
        }
        appendRunEvent({
          level: 'warn',
          eventType: 'hub_disconnected',
          summary: reconnect ? 'Forward run hub disconnected; reconnecting…' : 'Forward run hub disconnected.',
        });
      };
      socket.onmessage = (event) => {
        if (!current() || typeof event.data !== 'string') return;
        let frame: unknown;
        try {
          frame = JSON.parse(event.data);
        } catch {
          return;
        }
        this.dispatchHubFrame(frame);
      };
    });
  }

  private cancelReconnectTimer(): void {
    if (this.reconnectTimer !== null) this.clock.clearTimeout(this.reconnectTimer);
    this.reconnectTimer = null;
  }

  scheduleHubReconnect(): void {
    if (this.pending || this.isOpen() || this.reconnectTimer !== null) return;
    // Runs marked active wait for their engine: a user or a script may start it again at any time.
    if (this.attempts >= hubMaxReconnectAttempts && this.deps.hasActiveRuns?.() !== true) return;
    this.reconnectTimer = this.clock.setTimeout(() => {
      this.reconnectTimer = null;
      this.attempts = Math.min(hubMaxReconnectAttempts, this.attempts + 1);
      this.connectForwardHub().then(
        () => {
          this.attempts = 0;
          this.flushHubQueue();
        },
        () => this.scheduleHubReconnect(),
      );
    }, hubReconnectDelayMs(this.attempts));
  }

  sendHubAction(action: HubAction): void {
    if (!this.isCurrentBulkGeneration(action)) return;
    this.holdActionSecrets(action);
    const queueText = JSON.stringify(action);
    if (this.isOpen()) {
      try {
        this.socket!.send(serializeHubAction(action));
        this.countSessions(action);
      } catch {
        this.queue.push(queueText);
      }
      return;
    }
    this.queue.push(queueText);
    this.connectForwardHub().then(
      () => this.flushHubQueue(),
      () => undefined,
    );
  }

  private holdActionSecrets(action: HubAction): void {
    const secrets = this.deps.secrets;
    if (!secrets) return;
    const key = isBulkStartAction(action) ? bulkSecretsKey : typeof action.run_id === 'string' ? action.run_id.trim() : '';
    if (key === '') return;
    // A new chart watch replaces the earlier one, and with it the credentials it needed.
    if (action.action === 'chart_watch') this.releaseRunSecrets(key);
    const values = actionSecretValues(action, (name) => secrets.isSecretKey(name));
    if (values.length === 0) return;
    const releases = this.runSecrets.get(key) ?? [];
    releases.push(secrets.hold(values));
    this.runSecrets.set(key, releases);
  }

  /**
   * Run ids are reused across restarts and the engine echoes no session, so the `stopped` answers are matched to
   * the stops in the order they were sent: a `start` sent while stops of its run wait for their answer leaves that
   * many `stopped` frames to the earlier session, and they never finish the new one. A stop left unanswered for
   * `staleStopWindowMs` counts as never answered (an engine may ignore the stop of a run it does not hold), so it
   * cannot swallow the new session's own `stopped` for longer than that.
   */
  private countSessions(action: HubAction): void {
    const runId = typeof action.run_id === 'string' ? action.run_id.trim() : '';
    if (runId === '' || runId === chartWatchRunId) return;
    const now = this.now();
    if (action.action === 'stop') this.unansweredStops.set(runId, [...this.recentStops(runId, now), now]);
    if (action.action === 'start') {
      const unanswered = this.recentStops(runId, now).length;
      if (unanswered > 0) this.staleStopped.set(runId, { count: unanswered, startedAtMs: now });
      else this.staleStopped.delete(runId);
    }
  }

  private now(): number {
    return (this.deps.now ?? Date.now)();
  }

  private recentStops(runId: string, now: number): number[] {
    return (this.unansweredStops.get(runId) ?? []).filter((sentAt) => now - sentAt < staleStopWindowMs);
  }

  /** Takes one `stopped` of the run off the count; true when it belongs to a session older than the last start. */
  private stoppedOfEarlierSession(runId: string): boolean {
    const now = this.now();
    const unanswered = this.recentStops(runId, now).slice(1);
    if (unanswered.length > 0) this.unansweredStops.set(runId, unanswered);
    else this.unansweredStops.delete(runId);
    const stale = this.staleStopped.get(runId);
    if (!stale || now - stale.startedAtMs >= staleStopWindowMs) {
      this.staleStopped.delete(runId);
      return false;
    }
    if (stale.count > 1) this.staleStopped.set(runId, { ...stale, count: stale.count - 1 });
    else this.staleStopped.delete(runId);
    return true;
  }

  private releaseRunSecrets(key: string): void {
    const releases = this.runSecrets.get(key);
    this.runSecrets.delete(key);
    for (const release of releases ?? []) release();
  }

  flushHubQueue(): void {
    while (this.queue.length > 0 && this.isOpen()) {
      const text = this.queue.shift()!;
      let wire = text;
      let action: HubAction | null = null;
      try {
        const parsed: unknown = JSON.parse(text);
        if (isObject(parsed)) {
          if (!this.isCurrentBulkGeneration(parsed)) continue;
          wire = serializeHubAction(parsed);
          action = parsed as HubAction;
        }
      } catch {
        // Sent as it is.
      }
      try {
        this.socket!.send(wire);
        if (action) this.countSessions(action);
      } catch {
        this.queue.unshift(text);
        return;
      }
    }
  }

  isCurrentBulkGeneration(action: unknown): boolean {
    if (!isObject(action) || !isBulkStartAction(action)) return true;
    const tag = action._bulkWireGen;
    if (typeof tag === 'number') return tag >= this.bulkGeneration;
    return this.bulkGeneration === 0;
  }

  bumpBulkGeneration(): void {
    this.bulkGeneration += 1;
  }

  dropQueuedBulkStarts(): void {
    this.queue = this.queue.filter((text) => {
      try {
        const parsed: unknown = JSON.parse(text);
        return !(isObject(parsed) && isBulkStartAction(parsed));
      } catch {
        return true;
      }
    });
  }

  isRunStarted(runId: string): boolean {
    return this.startedRuns.has(typeof runId === 'string' ? runId.trim() : '');
  }

  dispatchHubFrame(frame: unknown): void {
    if (!isObject(frame)) return;
    const hubFrame = frame as HubFrame;
    const runId = typeof hubFrame.run_id === 'string' ? hubFrame.run_id : '';
    const type = hubFrame.type;
    if (
      type === 'stopped' &&
      runId.trim() !== '' &&
      runId !== chartWatchRunId &&
      this.stoppedOfEarlierSession(runId.trim())
    ) {
      // The answer to a stop of the session before the current start: logged, and nothing of the new run ends.
      logHubFrame(hubFrame, { runId });
      return;
    }
    if (runId !== '' && runId !== chartWatchRunId) {
      if (type === 'started') this.startedRuns.add(runId);
      if (type === 'stopped' || type === 'error') this.startedRuns.delete(runId);
    }
    if (type === 'error' || type === 'user_error') {
      this.deps.reportFailure(forwardHubOperation, type, hubFrameFailureText(hubFrame), hubFrame);
    }
    logHubFrame(hubFrame, { runId });
    if (runId !== '') this.notifyRunListeners(runId, hubFrame);
    // Released only after the frame's own reports, which may quote the credentials.
    if (type === 'stopped' || type === 'error') this.releaseRunSecrets(runId.trim());
    if (type === 'bulk_stopped') this.releaseRunSecrets(bulkSecretsKey);
  }

  notifyRunListeners(runId: string, frame: HubFrame): void {
    const key = runId.trim();
    const set = this.listeners.get(key);
    if (set) {
      for (const listener of [...set]) {
        try {
          listener(frame);
        } catch {
          // A failing listener does not keep the others from the frame.
        }
      }
    }
    const ends = frame.type === 'stopped' || frame.type === 'error' || frame.type === 'bulk_stopped';
    if (ends && key !== chartWatchRunId) this.listeners.delete(key);
  }

  addRunListener(runId: string, listener: HubFrameListener): void {
    const key = typeof runId === 'string' ? runId.trim() : '';
    if (key === '' || typeof listener !== 'function') return;
    let set = this.listeners.get(key);
    if (!set) {
      set = new Set();
      this.listeners.set(key, set);
    }
    set.add(listener);
  }

  removeRunListener(runId: string, listener: HubFrameListener): void {
    const key = typeof runId === 'string' ? runId.trim() : '';
    const set = this.listeners.get(key);
    if (!set) return;
    set.delete(listener);
    if (set.size === 0) this.listeners.delete(key);
  }

  /** When the engine was lost (ms since the epoch), or null while it is reachable or was never lost. */
  get engineLostAtMs(): number | null {
    return this.lostAtMs;
  }

  /** Calls the listener whenever the engine is lost or reached again; gives back its removal. */
  onLinkChange(listener: () => void): () => void {
    this.linkListeners.add(listener);
    return () => {
      this.linkListeners.delete(listener);
    };
  }

  private setLostAt(value: number | null): void {
    if (this.lostAtMs === value) return;
    this.lostAtMs = value;
    for (const listener of [...this.linkListeners]) {
      try {
        listener();
      } catch {
        // One watcher's failure does not keep the others from the change.
      }
    }
  }

  /** While the reconnect hooks run: whether the connection before this one ended without a clean close. */
  wasClosedUncleanly(): boolean {
    return this.closedUncleanly;
  }

  onHubReconnect(hook: unknown): () => void {
    if (typeof hook !== 'function') return () => undefined;
    const registered = hook as () => void;
    this.reconnectHooks.add(registered);
    return () => {
      this.reconnectHooks.delete(registered);
    };
  }
}
