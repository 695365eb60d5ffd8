// @vitest-environment node
// The hub against the engine stand-in's forward-run socket: a real server, killed and restarted.
import { spawn, type ChildProcess } from 'node:child_process';
import { createServer } from 'node:net';
import path from 'node:path';
import { WebSocket } from 'undici';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { ForwardRunHub, type HubSocket } from './forwardRunHub';

const standInDir = path.resolve(__dirname, '../../../substitutes/py-core');
let port = 0;
let standIn: ChildProcess | null = null;

function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      server.close(() => (typeof address === 'object' && address ? resolve(address.port) : reject(new Error('no port'))));
    });
  });
}

async function until(check: () => boolean | Promise<boolean>, what: string, limitMs = 20000): Promise<void> {
  const end = Date.now() + limitMs;
  while (Date.now() < end) {
    if (await check()) return;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`timed out waiting for ${what}`);
}

const base = () => `http://127.0.0.1:${port}`;

async function startStandIn(): Promise<void> {
  standIn = spawn('/usr/bin/python3', ['main.py'], {
    cwd: standInDir,
    env: { ...process.env, VASKEL_DOR_BACKEND_HOST: '127.0.0.1', VASKEL_DOR_BACKEND_PORT: String(port) },
    stdio: 'ignore',
  });
  await until(async () => {
    try {
      return (await fetch(`${base()}/__test__/forward/reset`, { method: 'POST' })).ok;
    } catch {
      return false;
    }
  }, 'the stand-in');
}

async function received(): Promise<Array<Record<string, unknown>>> {
  return (await (await fetch(`${base()}/__test__/forward/received`)).json()) as Array<Record<string, unknown>>;
}

function newHub() {
  const sockets: HubSocket[] = [];
  const hub = new ForwardRunHub({
    socketUrl: () => Promise.resolve(`ws://127.0.0.1:${port}/ws/forward_run`),
    createSocket: (url) => {
      const socket = new WebSocket(url) as unknown as HubSocket;
      sockets.push(socket);
      return socket;
    },
    reportFailure: () => undefined,
  });
  return { hub, sockets };
}

beforeAll(async () => {
  port = await freePort();
  await startStandIn();
}, 30000);

afterAll(() => {
  standIn?.kill('SIGKILL');
});

// Each test counts the actions the stand-in received from its own start, whichever tests ran before it.
beforeEach(async () => {
  await fetch(`${base()}/__test__/forward/reset`, { method: 'POST' });
});

describe('the hub against the engine stand-in', () => {
  it('sends actions given while closed in order on one socket', async () => {
    const { hub, sockets } = newHub();
    hub.sendHubAction({ action: 'stop', run_id: 'one' });
    hub.sendHubAction({ action: 'refresh_oauth', run_id: 'two', alpaca: { oauth_token: 'tok' } });
    hub.sendHubAction({ action: 'stop', run_id: 'three' });
    await until(async () => (await received()).length === 3, 'three actions');
    expect(sockets).toHaveLength(1);
    expect((await received()).map((a) => a.run_id)).toEqual(['one', 'two', 'three']);
    expect((await received())[1]).toMatchObject({ alpaca: { oauth_token: 'oauth_token' } });
  }, 30000);

  it('reconnects on schedule to a stand-in killed and restarted, queued actions before the hook’s', async () => {
    const { hub, sockets } = newHub();
    await hub.connectForwardHub();
    hub.onHubReconnect(() => hub.sendHubAction({ action: 'stop', run_id: 'from-hook' }));
    standIn?.kill('SIGKILL');
    await until(() => hub.state !== 'open', 'the drop');
    hub.sendHubAction({ action: 'stop', run_id: 'queued' });
    await startStandIn();
    await until(() => hub.state === 'open', 'the reconnect', 30000);
    await until(async () => (await received()).length >= 2, 'both actions');
    expect((await received()).map((a) => a.run_id)).toEqual(['queued', 'from-hook']);
    expect(sockets.length).toBeGreaterThan(1);
  }, 60000);

  it('a stop the engine does not carry out leaves the run live, so its next start is "already active"', async () => {
    await fetch(`${base()}/__test__/forward/reset`, { method: 'POST' });
    await fetch(`${base()}/__test__/forward/knobs`, { method: 'POST', body: JSON.stringify({ keep_on_stop: 1 }) });
    const socket = new WebSocket(`ws://127.0.0.1:${port}/ws/forward_run`);
    const answers: string[] = [];
    socket.addEventListener('message', (event) => {
      const frame = JSON.parse(String(event.data)) as { type: string; run_id?: string; message?: string };
      if (frame.run_id === 'held' && ['started', 'stopped', 'error'].includes(frame.type))
        answers.push(frame.message ?? frame.type);
    });
    await new Promise((resolve) => socket.addEventListener('open', resolve));
    const send = async (action: string, count: number) => {
      socket.send(JSON.stringify({ action, run_id: 'held', symbol: ['AAPL'] }));
      await until(() => answers.length === count, `the answer to ${action}`);
    };
    await send('start', 1);
    await send('stop', 2);
    await send('start', 3);
    await send('stop', 4);
    await send('start', 5);
    socket.close();
    expect(answers).toEqual(['started', 'stopped', 'Run held is already active', 'stopped', 'started']);
  }, 30000);

  it('does not reconnect after a clean close', async () => {
    const { hub, sockets } = newHub();
    await hub.connectForwardHub();
    await fetch(`${base()}/__test__/forward/close`, { method: 'POST', body: JSON.stringify({ code: 1000 }) });
    await until(() => hub.state === 'closed', 'the close');
    await new Promise((resolve) => setTimeout(resolve, 1500));
    expect(hub.state).toBe('closed');
    expect(sockets).toHaveLength(1);
  }, 30000);
});
