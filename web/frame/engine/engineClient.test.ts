import { afterEach, beforeEach, describe, expect, it, vi, type Mock, type Mocked } from 'vitest';
import {
  createEngineClient,
  engineSocketRoutes,
  engineUnreachableError,
  probeAddress,
  toWebSocketOrigin,
  type EngineClient,
  type FailureReporter,
} from './engineClient';
import type { EngineTransport, FetchFn } from './transport';

const servicesUnreachable = 'Could not connect to Orvantelix services. Restart the app and try again.';

function json(body: unknown, status = 200): Response {
  return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });
}

function refused(): Error {
  return new TypeError('error sending request: tcp connect error: Connection refused (os error 111)');
}

interface Harness {
  client: EngineClient;
  transport: EngineTransport;
  invoke: Mock<EngineTransport['invoke']>;
  pageFetch: Mock<FetchFn>;
  pluginFetch: Mock<FetchFn>;
  sleeps: number[];
  reporter: Mocked<FailureReporter>;
}

interface HarnessOptions {
  insideShell?: boolean;
  plugin?: boolean;
  invoke?: (command: string, args?: Record<string, unknown>) => Promise<unknown>;
  pageFetch?: FetchFn;
  pluginFetch?: FetchFn;
}

function harness(options: HarnessOptions = {}): Harness {
  const sleeps: number[] = [];
  const invoke = vi.fn<EngineTransport['invoke']>(
    options.invoke ?? (async (command: string) => (command === 'get_backend_port' ? 60923 : 'HTTP 200 OK\n')),
  );
  const pageFetch = vi.fn<FetchFn>(options.pageFetch ?? (async () => json({ ok: true })));
  const pluginFetch = vi.fn<FetchFn>(options.pluginFetch ?? (async () => json({ ok: true })));
  const transport: EngineTransport = {
    insideShell: () => options.insideShell ?? true,
    invoke,
    loadPluginFetch: async () => (options.plugin ? pluginFetch : null),
    pageFetch,
    now: () => 1_700_000_000_000,
    sleep: async (ms) => {
      sleeps.push(ms);
    },
  };
  const reporter: Mocked<FailureReporter> = {
    reportFailure: vi.fn(),
    reportFailureWarning: vi.fn(),
    reportTransportFailure: vi.fn(),
  };
  return { client: createEngineClient(transport, reporter), transport, invoke, pageFetch, pluginFetch, sleeps, reporter };
}

beforeEach(() => {
  vi.spyOn(console, 'info').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('resolveBackendPort', () => {
  /** A page fetch that serves the packed port file and the probe as the case says. */
  function sources(packed: Response | Error, probe: Response | Error): FetchFn {
    return async (input) => {
      const address = String(input);
      const answer = address.startsWith('/backend_port.json?cb=') ? packed : address === probeAddress ? probe : undefined;
      if (answer === undefined) throw new Error(`unexpected address ${address}`);
      if (answer instanceof Error) throw answer;
      return answer;
    };
  }

  it.each([
    { name: 'the command answers a port', command: 41234, port: 41234 },
    { name: 'the command answers the text of a port', command: '60923', port: 60923 },
  ])('inside the shell: $name', async ({ command, port }) => {
    const h = harness({ invoke: async () => command, pageFetch: sources(json({ port: 1 }), json({})) });
    await expect(h.client.resolveBackendPort()).resolves.toBe(port);
  });

  // Inside the shell the port comes from the shell alone: a packed file or a listener on port 8000 could be
  // anyone's, and the engine's requests carry strategy code and broker keys.
  it.each([
    { name: 'an answer of 0', command: async () => 0, warns: false },
    { name: 'an answer that is no number', command: async () => 'none', warns: false },
    {
      name: 'a failed command',
      command: async () => {
        throw 'Command get_backend_port not allowed by ACL';
      },
      warns: true,
    },
  ])('inside the shell, $name fails as unreachable without another source', async ({ command, warns }) => {
    const h = harness({ invoke: command, pageFetch: sources(json({ port: 50001 }), json({})) });
    await expect(h.client.resolveBackendPort()).rejects.toThrow(engineUnreachableError);
    expect(h.pageFetch).not.toHaveBeenCalled();
    expect(console.warn).toHaveBeenCalledTimes(warns ? 1 : 0);
    if (warns) expect(String(vi.mocked(console.warn).mock.calls[0]?.[0])).toContain('get_backend_port');
  });

  it.each([
    { name: 'the packed file holds the port', packed: json({ port: 50002 }), probe: json({}), port: 50002 },
    { name: 'the packed file holds the port as text', packed: json({ port: '60923' }), probe: json({}), port: 60923 },
    {
      name: 'a packed file that fails to load gives the probe',
      packed: new Response('', { status: 404 }),
      probe: json({}),
      port: 8000,
    },
    { name: 'a packed port of 0 gives the probe', packed: json({ port: 0 }), probe: json({}), port: 8000 },
    { name: 'a packed file that is no JSON gives the probe', packed: new Response('nope'), probe: json({}), port: 8000 },
  ])('in the browser: $name', async ({ packed, probe, port }) => {
    const h = harness({ insideShell: false, pageFetch: sources(packed, probe) });
    await expect(h.client.resolveBackendPort()).resolves.toBe(port);
    expect(h.invoke).not.toHaveBeenCalled();
  });

  it('reads the packed file with the cache off and a fresh query', async () => {
    const h = harness({ insideShell: false, pageFetch: sources(json({ port: 50003 }), json({})) });
    await h.client.resolveBackendPort();
    expect(h.pageFetch).toHaveBeenCalledWith('/backend_port.json?cb=1700000000000', { cache: 'no-store' });
  });

  it('fails with the unreachable text when every source fails', async () => {
    const h = harness({
      insideShell: false,
      pageFetch: sources(new TypeError('Failed to fetch'), new Response('', { status: 503 })),
    });
    await expect(h.client.resolveBackendPort()).rejects.toThrow(engineUnreachableError);
  });

  it('aborts the probe after 2,500 ms', async () => {
    vi.useFakeTimers();
    let signal: AbortSignal | undefined;
    const h = harness({
      insideShell: false,
      pageFetch: async (input, init) => {
        if (String(input) !== probeAddress) return new Response('', { status: 404 });
        signal = init?.signal ?? undefined;
        return new Promise<Response>((_resolve, reject) => {
          signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
        });
      },
    });
    const outcome = h.client.resolveBackendPort().then(
      () => 'resolved',
      (error: Error) => error.message,
    );
    await vi.advanceTimersByTimeAsync(2499);
    expect(signal?.aborted).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(signal?.aborted).toBe(true);
    await expect(outcome).resolves.toBe(engineUnreachableError);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('keeps the port until it is cleared, then asks the sources again', async () => {
    let port = 41000;
    const h = harness({ invoke: async () => port });
    await expect(h.client.resolveBackendPort()).resolves.toBe(41000);
    port = 42000;
    await expect(h.client.resolveBackendPort()).resolves.toBe(41000);
    expect(h.invoke).toHaveBeenCalledTimes(1);
    h.client.clearCachedBackendPort();
    await expect(h.client.backendBaseUrl()).resolves.toBe('http://127.0.0.1:42000');
    expect(h.invoke).toHaveBeenCalledTimes(2);
  });

  it('builds the WebSocket addresses of the four channels', async () => {
    const h = harness();
    const addresses = await Promise.all(Object.values(engineSocketRoutes).map((r) => h.client.backendWebSocketUrl(r)));
    expect(addresses).toEqual([
      'ws://127.0.0.1:60923/ws/run',
      'ws://127.0.0.1:60923/ws/debug_run',
      'ws://127.0.0.1:60923/ws/backtest',
      'ws://127.0.0.1:60923/ws/forward_run',
    ]);
    expect(toWebSocketOrigin('https://engine.example:9443/some/path')).toBe('wss://engine.example:9443');
  });

  it.each([
    ['https://remote.example/api/v1?x=1', 'wss://remote.example'],
    ['http://127.0.0.1:60923', 'ws://127.0.0.1:60923'],
    ['http://127.0.0.1:60923/', 'ws://127.0.0.1:60923'],
    ['ftp://files.example:2121/x', 'ws://files.example:2121'],
    ['HTTPS://[bad', 'wss://[bad'],
    ['Http://host:99999/p', 'ws://host:99999/p'],
    ['127.0.0.1:8000', '127.0.0.1:8000'],
    ['', ''],
  ])('toWebSocketOrigin(%j) is %j', (base, origin) => {
    expect(toWebSocketOrigin(base)).toBe(origin);
  });
});

describe('backendTransportFetch', () => {
  it.each([
    { address: 'http://127.0.0.1:60923/quotes', plugin: false, tries: 6, served: 'page' },
    { address: 'http://127.0.0.1/quotes', plugin: false, tries: 6, served: 'page' },
    { address: 'http://localhost:60923/quotes', plugin: false, tries: 1, served: 'page' },
    { address: 'http://localhost:60923/quotes', plugin: true, tries: 6, served: 'plugin' },
    { address: 'http://127.0.0.1:60923', plugin: true, tries: 1, served: 'page' },
    { address: 'http://127.0.0.1.example.com/quotes', plugin: true, tries: 1, served: 'page' },
    { address: 'https://127.0.0.1:60923/quotes', plugin: true, tries: 1, served: 'page' },
  ])('$address with plugin $plugin: $tries tries by the $served fetch', async ({ address, plugin, tries, served }) => {
    const h = harness({
      plugin,
      pageFetch: async () => Promise.reject(refused()),
      pluginFetch: async () => Promise.reject(refused()),
    });
    await expect(h.client.backendTransportFetch(address)).rejects.toThrow(servicesUnreachable);
    const used = served === 'plugin' ? h.pluginFetch : h.pageFetch;
    const unused = served === 'plugin' ? h.pageFetch : h.pluginFetch;
    expect(used).toHaveBeenCalledTimes(tries);
    expect(unused).not.toHaveBeenCalled();
    expect(h.sleeps).toEqual(Array<number>(tries - 1).fill(280));
    expect(h.invoke).not.toHaveBeenCalledWith('diagnose_backend_http', expect.anything());
  });

  // The shell's HTTP service answers a transfer error as a chain of texts ending in the system's error.
  const shellError = (cause: string) =>
    `error sending request for url (http://127.0.0.1:60923/place-order)\n  Caused by: ${cause}`;
  const withStack = (message: string, stack: string) => Object.assign(new Error(message), { stack });
  it.each([
    {
      name: "the shell's refusal",
      error: shellError(
        "Couldn't connect to server\n  Caused by: Failed to connect to 127.0.0.1 port 60923 after 0 ms: " +
          "Couldn't connect to server\n  Caused by: Connection refused (os error 111)",
      ),
      tries: 6,
    },
    { name: 'a refusal code', error: Object.assign(new Error('connect failed'), { code: 'ECONNREFUSED' }), tries: 6 },
    { name: 'a refusal in a cause', error: new Error('send failed', { cause: refused() }), tries: 6 },
    { name: 'a Windows refusal', error: new Error('os error 10061'), tries: 6 },
    {
      name: 'a stack line with 10061',
      error: withStack('error decoding response body', 'Error: error decoding response body\n    at send (app.js:10061:7)'),
      tries: 1,
    },
    {
      name: 'a stack that mentions a refusal',
      error: withStack('upstream closed', 'Error: upstream closed\n    at onConnectionRefused (net.js:1:1)'),
      tries: 1,
    },
    { name: 'a message with the number 10061', error: new Error('order 10061 rejected by the engine'), tries: 1 },
    {
      name: "the shell's reset after a refusal was mentioned",
      error: shellError(
        'Failure when receiving data from the peer: retry after refused\n  Caused by: Connection reset by peer (os error 104)',
      ),
      tries: 1,
    },
    {
      name: 'another code with a refusal in its message',
      error: Object.assign(new Error('connection refused?'), { code: 'ECONNRESET' }),
      tries: 1,
    },
  ])('tries an order $tries times after $name', async ({ error, tries }) => {
    const h = harness({ plugin: true, pluginFetch: async () => Promise.reject(error) });
    await expect(
      h.client.backendTransportFetch('http://127.0.0.1:60923/place-order', { method: 'POST', body: '{}' }),
    ).rejects.toThrow();
    expect(h.pluginFetch).toHaveBeenCalledTimes(tries);
  });

  it('returns the first answer after refusals', async () => {
    let calls = 0;
    const h = harness({
      plugin: true,
      pluginFetch: async () => {
        calls += 1;
        if (calls < 3) throw refused();
        return json({ ok: true });
      },
    });
    const res = await h.client.backendTransportFetch('http://127.0.0.1:60923/app-memory-stats');
    expect(res.status).toBe(200);
    expect(h.sleeps).toEqual([280, 280]);
  });

  it('does not retry other failures and asks the shell for a diagnosis', async () => {
    const h = harness({
      plugin: true,
      pluginFetch: async () => {
        throw 'error decoding response body';
      },
      invoke: async () => 'HTTP 502 Bad Gateway\nupstream closed',
    });
    const failure = h.client.backendTransportFetch('http://127.0.0.1:60923/place-order?x=1', {
      method: 'post',
      body: '{"symbol":"AAPL"}',
    });
    await expect(failure).rejects.toThrow('error decoding response body\n\nHTTP 502 Bad Gateway\nupstream closed');
    expect(h.pluginFetch).toHaveBeenCalledTimes(1);
    expect(h.invoke).toHaveBeenCalledWith('diagnose_backend_http', {
      port: 60923,
      path: '/place-order?x=1',
      method: 'POST',
      body: '{"symbol":"AAPL"}',
    });
  });

  it.each([
    { name: 'an address without a port', address: 'http://localhost/x', diagnosis: '(diagnose: invalid URL or port)' },
    { name: 'a failed diagnosis command', address: 'http://localhost:5000/x', diagnosis: 'diagnose_backend_http failed: ' },
  ])('diagnosis of $name', async ({ address, diagnosis }) => {
    const h = harness({
      plugin: true,
      pluginFetch: async () => {
        throw 'stream reset';
      },
      invoke: async () => {
        throw 'Command diagnose_backend_http not found';
      },
    });
    const error = await h.client.backendTransportFetch(address).catch((e: Error) => e);
    // A diagnosis that names its command counts as technical, so the user sees the fallback text.
    expect((error as Error).message).toBe(
      diagnosis.startsWith('(') ? `stream reset\n\n${diagnosis}` : engineUnreachableError,
    );
    if (diagnosis.startsWith('(')) expect(h.invoke).not.toHaveBeenCalled();
  });

  it('maps technical failures to the unreachable text and keeps the cause', async () => {
    const cause = new Error('socket hang up');
    const h = harness({ plugin: true, pluginFetch: async () => Promise.reject(cause) });
    const error = (await h.client.backendTransportFetch('http://127.0.0.1:60923/x').catch((e: unknown) => e)) as Error;
    expect(error.message).toBe(engineUnreachableError);
    expect(error.cause).toBe(cause);
  });

  it('asks for no diagnosis without the plugin', async () => {
    const h = harness({ pageFetch: async () => Promise.reject(new TypeError('NetworkError')) });
    // The error's stack frames make the text technical, so the user sees the fallback.
    await expect(h.client.backendTransportFetch('http://127.0.0.1:60923/x')).rejects.toThrow(engineUnreachableError);
    expect(h.invoke).not.toHaveBeenCalled();
    expect(h.pageFetch).toHaveBeenCalledTimes(1);
  });

  it('clears the cached port after the last refusal', async () => {
    let port = 41000;
    const h = harness({
      invoke: async (command) => (command === 'get_backend_port' ? port : ''),
      pageFetch: async () => Promise.reject(refused()),
    });
    const base = await h.client.backendBaseUrl();
    await expect(h.client.backendTransportFetch(`${base}/quotes`)).rejects.toThrow(servicesUnreachable);
    port = 42000;
    await expect(h.client.resolveBackendPort()).resolves.toBe(42000);
  });

  it('loads the plugin fetch once', async () => {
    const h = harness({ plugin: true });
    const load = vi.spyOn(h.transport, 'loadPluginFetch');
    const fresh = createEngineClient(h.transport, h.reporter);
    await fresh.backendTransportFetch('http://127.0.0.1:1/a');
    await fresh.backendTransportFetch('http://127.0.0.1:1/b');
    expect(load).toHaveBeenCalledTimes(1);
    expect(h.pluginFetch).toHaveBeenCalledTimes(2);
  });
});

describe('backendFetch', () => {
  const address = 'http://127.0.0.1:60923/quotes?feed=iex';

  it('returns a 500 with its failure, once, and reports it', async () => {
    const h = harness({ plugin: true, pluginFetch: async () => json({ error: 'broker down' }, 500) });
    const result = await h.client.backendFetch('py-core.alpaca.fetchQuotes', address, { method: 'post' });
    expect(h.pluginFetch).toHaveBeenCalledTimes(1);
    expect(result.res.status).toBe(500);
    expect(result.data).toEqual({ error: 'broker down' });
    expect(result.failure).toEqual({ failed: true, message: 'broker down', body: { error: 'broker down' } });
    expect(h.reporter.reportFailure).toHaveBeenCalledWith({
      backend: 'py-core',
      surface: 'http',
      operation: 'py-core.alpaca.fetchQuotes',
      method: 'POST',
      path: '/quotes?feed=iex',
      status: 500,
      failureMessage: 'broker down',
      responseBody: { error: 'broker down' },
      durationMs: 0,
    });
  });

  it('reports an answer marked transient as a warning', async () => {
    const h = harness({ pageFetch: async () => json({ transient: true, error: 'x' }, 503) });
    const result = await h.client.backendFetch('py-core.appMemoryStats', address);
    expect(result.failure?.message).toBe('x');
    expect(h.reporter.reportFailure).not.toHaveBeenCalled();
    expect(h.reporter.reportFailureWarning).toHaveBeenCalledWith(
      expect.objectContaining({ failureMessage: 'x', status: 503, method: 'GET' }),
    );
  });

  it('asks a logFailure test with the parsed body, or undefined for a text answer', async () => {
    const seen: unknown[] = [];
    const test = (body: unknown) => {
      seen.push(body);
      return false;
    };
    const h = harness({ pageFetch: async () => json({ success: false, error: 'no' }) });
    const answered = await h.client.backendFetch('op', address, undefined, { logFailure: test });
    const t = harness({ pageFetch: async () => new Response('Internal error', { status: 500 }) });
    const text = await t.client.backendFetch('op', address, undefined, { logFailure: test });
    expect(seen).toEqual([{ success: false, error: 'no' }, undefined]);
    expect(answered.failure?.message).toBe('no');
    expect(text.data).toBe('Internal error');
    expect(text.failure?.message).toBe('Internal error');
    expect(h.reporter.reportFailure).not.toHaveBeenCalled();
    expect(t.reporter.reportFailure).not.toHaveBeenCalled();
  });

  it('reports a transport failure even with logFailure false, and throws it on', async () => {
    const h = harness({ pageFetch: async () => Promise.reject(refused()) });
    const options = { method: 'POST', body: '{}' };
    await expect(h.client.backendFetch('py-core.formatPython', address, options, { logFailure: false })).rejects.toThrow(
      servicesUnreachable,
    );
    expect(h.reporter.reportTransportFailure).toHaveBeenCalledWith(
      'py-core',
      'py-core.formatPython',
      address,
      options,
      expect.objectContaining({ message: servicesUnreachable }),
    );
  });

  it('gives an empty text for an empty answer and no failure', async () => {
    const h = harness({ pageFetch: async () => new Response(null, { status: 200 }) });
    const result = await h.client.backendFetch('op', address);
    expect(result).toMatchObject({ data: '', text: '', failure: null });
    expect(h.reporter.reportFailure).not.toHaveBeenCalled();
  });
});
