// A scripted stand-in for the hub's WebSocket and the hub wired to it.
import { ForwardRunHub, type HubSecrets, type HubSocket } from '../forwardRunHub';

export class FakeHubSocket implements HubSocket {
  readyState = 0;
  readonly sent: string[] = [];
  failSends = false;
  onopen: HubSocket['onopen'] = null;
  onerror: HubSocket['onerror'] = null;
  onclose: HubSocket['onclose'] = null;
  onmessage: HubSocket['onmessage'] = null;

  constructor(readonly url: string) {}

  send(text: string): void {
    if (this.failSends) throw new Error('send failed');
    this.sent.push(text);
  }
  open(): void {
    this.readyState = 1;
    this.onopen?.({});
  }
  error(): void {
    this.onerror?.({});
  }
  close(code = 1006, wasClean = false): void {
    this.readyState = 3;
    this.onclose?.({ code, wasClean });
  }
  receive(frame: unknown): void {
    this.onmessage?.({ data: typeof frame === 'string' ? frame : JSON.stringify(frame) });
  }
  actions(): Array<Record<string, unknown>> {
    return this.sent.map((text) => JSON.parse(text) as Record<string, unknown>);
  }
}

export interface FakeHubRig {
  hub: ForwardRunHub;
  sockets: FakeHubSocket[];
  reports: Array<{ operation: string; kind: string; message: string; body: unknown }>;
  latest(): FakeHubSocket;
  /** Lets the asynchronous address lookup and promise callbacks run. */
  settle(): Promise<void>;
}

export function fakeHubRig(
  options: {
    socketUrl?: () => Promise<string>;
    secrets?: HubSecrets;
    hasActiveRuns?: () => boolean;
    now?: () => number;
  } = {},
): FakeHubRig {
  const sockets: FakeHubSocket[] = [];
  const reports: FakeHubRig['reports'] = [];
  const hub = new ForwardRunHub({
    socketUrl: options.socketUrl ?? (() => Promise.resolve('ws://127.0.0.1:8000/ws/forward_run')),
    createSocket: (url) => {
      const socket = new FakeHubSocket(url);
      sockets.push(socket);
      return socket;
    },
    reportFailure: (operation, kind, message, body) => reports.push({ operation, kind, message, body }),
    secrets: options.secrets,
    hasActiveRuns: options.hasActiveRuns,
    now: options.now,
  });
  return {
    hub,
    sockets,
    reports,
    latest: () => sockets[sockets.length - 1]!,
    settle: async () => {
      for (let i = 0; i < 5; i += 1) await Promise.resolve();
    },
  };
}
