// A scripted engine channel for unit tests: the socket the runner opens, driven frame by frame by the test,
// and the failure reports it made.

import type { ChannelDeps, ChannelSocket } from '../runScriptSocket';

export class ScriptedSocket implements ChannelSocket {
  readonly sent: string[] = [];
  closed = false;
  /** The browser socket's readyState: connecting until `open`, closed after `close`. */
  readyState = 0;
  failSends = false;
  onopen: ChannelSocket['onopen'] = null;
  onmessage: ChannelSocket['onmessage'] = null;
  onerror: ChannelSocket['onerror'] = null;
  onclose: ChannelSocket['onclose'] = null;

  constructor(readonly url: string) {}

  send(text: string): void {
    if (this.failSends) throw new Error('send failed');
    this.sent.push(text);
  }
  close(): void {
    this.closed = true;
    this.readyState = 3;
  }
  open(): void {
    this.readyState = 1;
    this.onopen?.({});
  }
  receive(frame: unknown): void {
    this.onmessage?.({ data: typeof frame === 'string' ? frame : JSON.stringify(frame) });
  }
  error(): void {
    this.onerror?.({});
  }
  /** The engine's side closes. */
  drop(): void {
    this.onclose?.({ code: 1006 });
  }
  firstFrame(): Record<string, unknown> {
    return JSON.parse(this.sent[0] ?? 'null') as Record<string, unknown>;
  }
}

export interface ScriptedChannel {
  deps: ChannelDeps;
  sockets: ScriptedSocket[];
  reports: Array<{ stage: string; message: string }>;
  latest(): ScriptedSocket;
  /** Lets the address lookup and promise callbacks run. */
  settle(): Promise<void>;
}

export function scriptedChannel(options: { socketUrl?: () => Promise<string>; failSends?: boolean } = {}): ScriptedChannel {
  const sockets: ScriptedSocket[] = [];
  const reports: ScriptedChannel['reports'] = [];
  return {
    deps: {
      socketUrl: options.socketUrl ?? (() => Promise.resolve('ws://127.0.0.1:8000/ws/run')),
      createSocket: (url) => {
        const socket = new ScriptedSocket(url);
        socket.failSends = options.failSends ?? false;
        sockets.push(socket);
        return socket;
      },
      report: (stage, message) => reports.push({ stage, message }),
    },
    sockets,
    reports,
    latest: () => {
      const socket = sockets[sockets.length - 1];
      if (socket === undefined) throw new Error('no socket was opened');
      return socket;
    },
    settle: async () => {
      for (let i = 0; i < 5; i += 1) await Promise.resolve();
    },
  };
}
