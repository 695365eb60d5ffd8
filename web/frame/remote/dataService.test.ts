import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { remoteServerBaseUrl } from '../appConstants';
import {
  INVALID_FACTORS,
  INVALID_FUNDAMENTALS,
  INVALID_MACRO,
  getAllSymbols,
  getFamaFrenchFactors,
  getFundamentalsData,
  getMacroData,
  MAX_FUNDAMENTALS_TEXT_BYTES,
  UnpackedTooLargeError,
  gunzipJson,
  parseFundamentalsResponse,
  stripFundamentalsPrefix,
} from './dataService';

const fetchMock = vi.fn<typeof fetch>();

beforeEach(() => {
  fetchMock.mockReset();
  vi.stubGlobal('fetch', fetchMock);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

function answerJson(value: unknown, status = 200) {
  fetchMock.mockImplementation(async (input) =>
    String(input).endsWith('/api/v1/misc/log') ? new Response('{}') : new Response(JSON.stringify(value), { status }),
  );
}

async function gzipText(text: string): Promise<number[]> {
  const stream = new CompressionStream('gzip');
  const writer = stream.writable.getWriter();
  void writer.write(new TextEncoder().encode(text)).then(() => writer.close());
  return [...new Uint8Array(await new Response(stream.readable).arrayBuffer())];
}

const gzip = (value: unknown) => gzipText(JSON.stringify(value));

const record = { symbol: 'AAPL', balanceSheet: { quarterly: {} }, note: 'é ✓' };

describe('calls', () => {
  it('asks for the catalogue with the user and hands the answer on', async () => {
    answerJson(['fundamentals/A.json.gz']);
    expect(await getAllSymbols()).toEqual(['fundamentals/A.json.gz']);
    expect(fetchMock.mock.calls[0]![0]).toBe(`${remoteServerBaseUrl}/api/v1/misc/all_symbols`);
    expect(fetchMock.mock.calls[0]![1]?.method).toBe('GET');
  });

  it('encodes the ticker and unpacks a gzip-packed record', async () => {
    answerJson({ symbolData: { data: await gzip(record) } });
    expect(await getFundamentalsData('BRK/B & co')).toEqual(record);
    expect(fetchMock.mock.calls[0]![0]).toBe(`${remoteServerBaseUrl}/api/v1/misc/fundamentals?ticker=BRK%2FB%20%26%20co`);
  });

  it('fails with the service message for a failed answer', async () => {
    answerJson({ success: false, error: 'Subscription required' });
    await expect(getMacroData()).rejects.toThrow('Subscription required');
    answerJson({ detail: 'Not found' }, 404);
    await expect(getFamaFrenchFactors()).rejects.toThrow('Not found');
  });

  it.each([
    ['factors', getFamaFrenchFactors, { data: { source: 'open-french', datasets: {} } }, true],
    ['factors from the wrong source', getFamaFrenchFactors, { data: { source: 'open-fred', datasets: {} } }, false],
    ['factors without datasets', getFamaFrenchFactors, { data: { source: 'open-french' } }, false],
    ['factors as a list', getFamaFrenchFactors, [1], false],
    ['macro', getMacroData, { data: { source: 'open-fred', series: { DGS10: {} } } }, true],
    ['macro from the wrong source', getMacroData, { data: { source: 'open-french', series: {} } }, false],
    ['macro with a list of series', getMacroData, { data: { source: 'open-fred', series: [] } }, false],
  ])('checks the shape of %s', async (_, call, body, ok) => {
    answerJson(body);
    if (ok) await expect(call()).resolves.toEqual((body as { data: unknown }).data);
    else await expect(call()).rejects.toThrow(call === getMacroData ? INVALID_MACRO : INVALID_FACTORS);
  });
});

describe('parseFundamentalsResponse', () => {
  it.each([
    ['a record with a symbol', { symbolData: { symbol: 'X' } }],
    ['a record with a balance sheet', { symbolData: { balanceSheet: {} } }],
    ['a record with an income statement', { symbolData: { incomeStatement: [] } }],
  ])('accepts %s', async (_, answer) => {
    expect(await parseFundamentalsResponse(answer)).toBe(answer.symbolData);
  });

  it.each([
    ['no object', 'x'],
    ['no symbolData', {}],
    ['symbolData a list', { symbolData: [] }],
    ['data null', { symbolData: { data: null } }],
    ['none of the known fields', { symbolData: { cashFlow: {} } }],
    ['a null balance sheet only', { symbolData: { balanceSheet: null, symbol: 5 } }],
  ])('refuses %s', async (_, answer) => {
    await expect(parseFundamentalsResponse(answer)).rejects.toThrow(INVALID_FUNDAMENTALS);
  });
});

describe('packed fundamentals', () => {
  // A JSON text of exactly `size` bytes: a string of blanks in quotes.
  const jsonOfSize = (size: number) => `"${' '.repeat(size - 2)}"`;

  it('unpacks a record up to the size limit', async () => {
    expect(await parseFundamentalsResponse({ symbolData: { data: await gzip(record) } })).toEqual(record);
    const atLimit = await gzipText(jsonOfSize(MAX_FUNDAMENTALS_TEXT_BYTES));
    expect(await parseFundamentalsResponse({ symbolData: { data: atLimit } })).toHaveLength(MAX_FUNDAMENTALS_TEXT_BYTES - 2);
  }, 30_000);

  it.each([
    ['a text', async () => 'H4sIAAAA'],
    ['an object of bytes', async () => ({ 0: 31, 1: 139 })],
    ['a value above 255', async () => [...(await gzip(record)), 256]],
    ['a negative value', async () => [-1, ...(await gzip(record))]],
    ['a fraction', async () => [31.5, ...(await gzip(record))]],
    ['a numeric text', async () => ['31', ...(await gzip(record))]],
    ['bytes that are not gzip', async () => [1, 2, 3, 4, 5]],
    ['a cut-off gzip stream', async () => (await gzip(record)).slice(0, 12)],
    ['a packed text that is not JSON', async () => gzipText('not json')],
    ['a body one byte past 32 MiB', async () => gzipText(jsonOfSize(MAX_FUNDAMENTALS_TEXT_BYTES + 1))],
  ])(
    'refuses %s with the fixed text',
    async (_, data) => {
      const failure = await parseFundamentalsResponse({ symbolData: { data: await data() } }).catch((e: Error) => e);
      expect(failure).toBeInstanceOf(Error);
      expect((failure as Error).message).toBe(INVALID_FUNDAMENTALS);
    },
    30_000,
  );

  it('gives the fixed text for a bad packed answer from the service', async () => {
    answerJson({ symbolData: { data: [1, 2, 3] } });
    await expect(getFundamentalsData('AAPL')).rejects.toThrow(INVALID_FUNDAMENTALS);
  });
});

describe('gunzipJson', () => {
  it('takes a byte array or a list of byte values', async () => {
    const bytes = await gzip({ a: [1, 2] });
    expect(await gunzipJson(bytes)).toEqual({ a: [1, 2] });
    expect(await gunzipJson(Uint8Array.from(bytes))).toEqual({ a: [1, 2] });
  });

  it('fails on a damaged stream and on text that is not JSON', async () => {
    await expect(gunzipJson([1, 2, 3, 4])).rejects.toThrow();
    await expect(gunzipJson(await gzipText('not json'))).rejects.toThrow(/JSON/);
  });

  it('stops once the unpacked text passes the limit', async () => {
    const bytes = await gzipText(JSON.stringify('x'.repeat(100_000)));
    await expect(gunzipJson(bytes, 1000)).rejects.toBeInstanceOf(UnpackedTooLargeError);
    expect(await gunzipJson(bytes, 100_002)).toHaveLength(100_000);
  });
});

describe('stripFundamentalsPrefix', () => {
  it.each([
    ['fundamentals/AAPL.json.gz', 'AAPL.json.gz'],
    ['FUNDAMENTALS-OPEN/Spy.json.gz', 'Spy.json.gz'],
    ['fundamentals/fundamentals/x', 'fundamentals/x'],
    ['fundamentals/', ''],
    ['other/AAPL', 'other/AAPL'],
    [42, ''],
  ])('%s gives %s', (value, expected) => {
    expect(stripFundamentalsPrefix(value)).toBe(expected);
  });
});
