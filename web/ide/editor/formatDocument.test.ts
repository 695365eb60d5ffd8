import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createEngineClient, type EngineTransport, type FailureReporter, type FetchFn } from '../../frame';
import { formatDocumentText, formatPythonCode, FORMAT_UNREACHABLE_TEXT } from './formatDocument';

const json = (body: unknown, status = 200) =>
  new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });

/** The real engine client over a page fetch that the test plays; the port comes from the packed file. */
function client(answer: FetchFn) {
  const requests: { url: string; init?: RequestInit }[] = [];
  const pageFetch = vi.fn<FetchFn>(async (address, init) => {
    const url = String(address);
    if (url.startsWith('/backend_port.json')) return json({ port: 41234 });
    requests.push({ url, init });
    return answer(address, init);
  });
  const transport: EngineTransport = {
    insideShell: () => false,
    invoke: async () => undefined,
    loadPluginFetch: async () => null,
    pageFetch,
    now: () => 0,
    sleep: async () => undefined,
  };
  const reporter: FailureReporter = {
    reportFailure: vi.fn(),
    reportFailureWarning: vi.fn(),
    reportTransportFailure: vi.fn(),
  };
  return { engine: createEngineClient(transport, reporter), requests, reporter };
}

beforeEach(() => {
  // The client tells where it found the port.
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
});

describe('formatDocumentText routing', () => {
  it('formats a one-line JSON object locally with two-space indentation, without a request', async () => {
    const { engine, requests } = client(async () => json({}));
    expect(await formatDocumentText('  {"a":1,"b":[true,null]}  ', engine)).toEqual({
      formatted: '{\n  "a": 1,\n  "b": [\n    true,\n    null\n  ]\n}',
      error: null,
    });
    expect(requests).toEqual([]);
  });

  it('compacts JSON lines and keeps the blank line between them, without a request', async () => {
    const { engine, requests } = client(async () => json({}));
    expect(await formatDocumentText('{ "a" : 1 }\n\n{ "b" : [ 1, 2 ] }', engine)).toEqual({
      formatted: '{"a":1}\n\n{"b":[1,2]}',
      error: null,
    });
    expect(requests).toEqual([]);
  });

  it.each([
    ['a key named class', '{"class": 1}'],
    ['a value holding from', '{"source": "from here"}'],
    ['plain Python', 'x=1'],
    ['a line that is not JSON beside JSON lines', '{"a": 1}\nnot json'],
  ])('sends %s to the engine', async (_, text) => {
    const { engine, requests } = client(async () => json({ formatted: 'done\n', error: null }));
    expect(await formatDocumentText(text, engine)).toEqual({ formatted: 'done\n', error: null });
    expect(requests).toHaveLength(1);
    expect(requests[0]?.url).toBe('http://127.0.0.1:41234/format-python');
    expect(requests[0]?.init?.method).toBe('POST');
    expect(new Headers(requests[0]?.init?.headers).get('Content-Type')).toBe('application/json');
    expect(JSON.parse(String(requests[0]?.init?.body))).toEqual({ code: text });
  });
});

describe('formatPythonCode answers', () => {
  const code = 'x=1\n';
  it.each<[string, () => Response, { formatted: unknown; error: string | null }]>([
    ['an object, taken as it is', () => json({ formatted: 'x = 1\n', error: null }), { formatted: 'x = 1\n', error: null }],
    ['an object without a text', () => json({ formatted: 7 }), { formatted: 7, error: null }],
    ['an OK answer that is not an object', () => json(['x = 1']), { formatted: code, error: null }],
    ['an OK answer that is plain text', () => new Response('formatted'), { formatted: code, error: null }],
    [
      "the formatter's error text",
      () => json({ formatted: code, error: 'Cannot parse: 1:6: def f(:' }),
      { formatted: code, error: 'Cannot parse: 1:6: def f(:' },
    ],
    [
      'a failed status with its error',
      () => json({ error: 'formatter crashed' }, 500),
      { formatted: code, error: 'formatter crashed' },
    ],
    ['a failed status with no body', () => new Response('', { status: 503 }), { formatted: code, error: 'HTTP 503' }],
    ['an answer with ok false', () => json({ ok: false, error: 'busy' }), { formatted: code, error: 'busy' }],
  ])('%s', async (_, answer, expected) => {
    const { engine } = client(async () => answer());
    expect(await formatPythonCode(code, engine)).toEqual(expected);
  });

  it("gives an unreachable engine's thrown message", async () => {
    const { engine, reporter } = client(async () => {
      throw new TypeError('Failed to fetch');
    });
    const thrown = await engine.backendTransportFetch('http://127.0.0.1:41234/format-python').then(
      () => '',
      (error: Error) => error.message,
    );
    expect(thrown).toMatch(/\S/);
    expect(await formatPythonCode(code, engine)).toEqual({ formatted: code, error: thrown });
    expect(reporter.reportTransportFailure).toHaveBeenCalledWith(
      'py-core',
      'py-core.formatPython',
      'http://127.0.0.1:41234/format-python',
      expect.anything(),
      expect.anything(),
    );
  });

  it.each([
    ['an error without a message', new Error('')],
    ['a thrown value that is not an error', { code: 7 }],
  ])('says "Could not format code right now" for %s', async (_, thrown) => {
    const engine = {
      backendBaseUrl: async () => 'http://127.0.0.1:41234',
      backendFetch: async () => {
        throw thrown;
      },
    };
    expect(await formatPythonCode(code, engine)).toEqual({ formatted: code, error: FORMAT_UNREACHABLE_TEXT });
  });
});
