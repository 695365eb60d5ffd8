import { connect } from 'node:net';
import { test, expect } from '@playwright/test';
import { startEngineSubstitute } from '../../substitutes/py-core/launch';
import { startRemoteSubstitute } from '../../substitutes/remote/launch';
import { scaledTime } from '../support/timeScale';

// The tests call the stand-ins with Node's fetch, which reuses a connection idle for up to 4 s. A stand-in that
// closed idle connections after 5 s (the server's default) crossed it on a loaded machine: a request sent on a
// connection the stand-in was closing failed with "other side closed".

/** Two GET requests on one connection, `idleMs` apart: the status line of each answer (empty: none came). */
async function twoRequestsOnOneConnection(url: string, path: string, idleMs: number): Promise<string[]> {
  const { hostname, port } = new URL(url);
  const socket = connect(Number(port), hostname);
  socket.setEncoding('utf8');
  let received = '';
  let closed = false;
  socket.on('data', (chunk: string) => (received += chunk));
  socket.on('close', () => (closed = true));
  socket.on('error', () => undefined);
  const request = `GET ${path} HTTP/1.1\r\nHost: ${hostname}:${port}\r\n\r\n`;
  // An answer's body does not end its last line: a status line may follow it on the same one.
  const statusLines = () => received.match(/HTTP\/1\.1 \d{3} [^\r]*/g) ?? [];
  const answered = async (count: number) => {
    const end = Date.now() + scaledTime(10_000);
    while (statusLines().length < count && !closed && Date.now() < end) await new Promise((r) => setTimeout(r, 20));
  };
  try {
    await new Promise<void>((resolve) => socket.once('connect', () => resolve()));
    socket.write(request);
    await answered(1);
    await new Promise((resolve) => setTimeout(resolve, idleMs));
    if (!closed) socket.write(request);
    await answered(2);
    return statusLines();
  } finally {
    socket.destroy();
  }
}

test('the engine and remote stand-ins keep an idle connection open longer than their clients do', async () => {
  test.setTimeout(scaledTime(60_000));
  const [engine, remote] = await Promise.all([startEngineSubstitute(), startRemoteSubstitute()]);
  try {
    const [engineAnswers, remoteAnswers] = await Promise.all([
      twoRequestsOnOneConnection(engine.url, '/openapi.json', 6_000),
      twoRequestsOnOneConnection(remote.url, '/api/v1/misc/all_symbols', 6_000),
    ]);
    expect(engineAnswers).toHaveLength(2);
    expect(remoteAnswers).toHaveLength(2);
  } finally {
    await Promise.all([engine.stop(), remote.stop()]);
  }
});
