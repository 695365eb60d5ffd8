import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { appVersion, remoteServerBaseUrl } from '../appConstants';
import { postClientLog } from './clientLog';
import { holdSecret } from './redaction';
import {
  failureLine,
  failureRecord,
  reportFailure,
  reportFailureWarning,
  reportTransportFailure,
  reportWebSocketFailure,
  type FailureFields,
} from './failureReports';

const fetchMock = vi.fn<typeof fetch>();

beforeEach(() => {
  fetchMock.mockReset();
  fetchMock.mockResolvedValue(new Response('{"success":true}', { status: 200 }));
  vi.stubGlobal('fetch', fetchMock);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const macro404: FailureFields = {
  backend: 'zv',
  surface: 'http',
  operation: 'zv.b2.getMacroData',
  method: 'GET',
  path: '/api/v1/misc/macro',
  status: 404,
  failureMessage: 'No macro data',
  responseBody: { error: 'No macro data', token: 'tok-123' },
  durationMs: 12.6,
};

function postedBodies(): { error: string; errorType: string; logLevel: string }[] {
  return fetchMock.mock.calls.map(([, init]) => JSON.parse(String(init?.body)));
}

describe('failureRecord', () => {
  it('adds time, level and version and keeps the fields in their fixed order', () => {
    const record = failureRecord(macro404);
    expect(Object.keys(record)).toEqual([
      'ts',
      'level',
      'appVersion',
      'backend',
      'surface',
      'operation',
      'method',
      'path',
      'status',
      'failureMessage',
      'responseBody',
      'durationMs',
    ]);
    expect(record.ts).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(record).toMatchObject({ level: 'error', appVersion, durationMs: 13 });
    expect(record.responseBody).toEqual({ error: 'No macro data', token: '[REDACTED]' });
  });

  it('leaves out the fields that have no value', () => {
    const record = failureRecord({ backend: 'py-core', surface: 'websocket', operation: 'op', failureMessage: 'm' });
    expect(Object.keys(record)).toEqual(['ts', 'level', 'appVersion', 'backend', 'surface', 'operation', 'failureMessage']);
  });
});

describe('the posted line', () => {
  it('joins the parts in order', () => {
    const line = failureLine(failureRecord(macro404));
    expect(line).toBe(
      `[zv] zv.b2.getMacroData: No macro data | GET /api/v1/misc/macro | status=404 | appVersion=${appVersion} | ` +
        'body={"error":"No macro data","token":"[REDACTED]"}',
    );
  });

  it.each([
    ['no status, no kind', { path: '/p', method: 'POST' }, `[zv] op: m | POST /p | appVersion=${appVersion}`],
    ['path without method', { path: '/p' }, `[zv] op: m | /p | appVersion=${appVersion}`],
    ['method without path', { method: 'GET' }, `[zv] op: m | appVersion=${appVersion}`],
    ['WebSocket kind', { wsType: 'backtest' }, `[zv] op: m | wsType=backtest | appVersion=${appVersion}`],
    ['empty WebSocket kind', { wsType: '' }, `[zv] op: m | appVersion=${appVersion}`],
  ])('%s', (_, extra, expected) => {
    const record = failureRecord({ backend: 'zv', surface: 'http', operation: 'op', failureMessage: 'm', ...extra });
    expect(failureLine(record)).toBe(expected);
  });

  it('is cut at 8000 characters and marks an unserialisable body', () => {
    const record = failureRecord({ ...macro404, responseBody: 'x'.repeat(3000), failureMessage: 'y'.repeat(7000) });
    expect(failureLine(record)).toHaveLength(8000);
    const odd = { ...failureRecord(macro404), responseBody: 5n };
    expect(failureLine(odd)).toMatch(/ \| body=\[unserializable\]$/);
  });
});

describe('held secrets and secret-looking names in a record', () => {
  const held = 'brk-token-0123456789';
  let release: () => void = () => undefined;
  beforeEach(() => {
    release = holdSecret(held);
  });
  afterEach(() => release());

  const base: FailureFields = { backend: 'py-core', surface: 'http', operation: 'op', failureMessage: 'failed' };
  it.each<[string, Partial<FailureFields>]>([
    ['in the message', { failureMessage: `rejected token ${held}` }],
    ['in a body text', { responseBody: `echo: ${held}` }],
    ['in a body value', { responseBody: { detail: { echoed: held } } }],
    ['in the path', { path: `/accounts/${held}/orders` }],
    ['in the query', { path: `/orders?link=1&t=${held}` }],
    ['under a header-style key in the body', { responseBody: { 'APCA-API-SECRET-KEY': 'sk-not-held-99' } }],
    ['under a header-style name in the message', { failureMessage: 'sent APCA-API-KEY-ID: PK-not-held-99' }],
    ['as a query value of a secret name', { path: '/cb?state=1&access_token=not-held-99' }],
    ['as a Basic credential', { failureMessage: 'Authorization: Basic not-held-99' }],
  ])('%s', (_, fields) => {
    const record = failureRecord({ ...base, ...fields });
    const line = failureLine(record);
    for (const text of [JSON.stringify(record), line]) {
      expect(text).not.toContain(held);
      expect(text).not.toContain('not-held-99');
      expect(text).toContain('[REDACTED]');
    }
  });

  it.each([
    ['message', (at: number) => ({ failureMessage: 'y'.repeat(at) + held })],
    ['path', (at: number) => ({ failureMessage: 'y'.repeat(at - 14), path: `/x/${held}` })],
    ['query', (at: number) => ({ failureMessage: 'y'.repeat(at - 20), path: `/x?secret=${held}` })],
  ])('leaves no part of a secret in the %s where the cut splits it', (_, place) => {
    for (const at of [7985, 7990, 7995]) {
      const line = failureLine(failureRecord({ ...base, ...place(at) }));
      expect(line.length).toBeLessThanOrEqual(8000);
      expect(line).not.toMatch(/brk-token|0123456/);
    }
  });
});

describe('reports', () => {
  it('write the record to the console and post it once under the operation name', async () => {
    reportFailure(macro404);
    await vi.waitFor(() => expect(fetchMock).toHaveBeenCalledTimes(1));
    const [url, init] = fetchMock.mock.calls[0]!;
    expect(url).toBe(`${remoteServerBaseUrl}/api/v1/misc/log`);
    expect(init?.headers).toEqual({ 'Content-Type': 'application/json' });
    expect(postedBodies()[0]).toMatchObject({ errorType: 'zv.b2.getMacroData', logLevel: 'error' });
    expect(postedBodies()[0]!.error).toContain('status=404');
    expect(JSON.parse(vi.mocked(console.error).mock.calls[0]![0] as string)).toMatchObject({ status: 404 });
  });

  it('as a warning, at level warn', async () => {
    reportFailureWarning({ ...macro404, operation: '' });
    await vi.waitFor(() => expect(fetchMock).toHaveBeenCalledTimes(1));
    expect(postedBodies()[0]).toMatchObject({ errorType: 'BackendFailure', logLevel: 'warn' });
    expect(JSON.parse(vi.mocked(console.warn).mock.calls[0]![0] as string).level).toBe('warn');
  });

  it('never let a failed post reach the caller', async () => {
    fetchMock.mockRejectedValue(new TypeError('Failed to fetch'));
    expect(() => reportFailure(macro404)).not.toThrow();
    await vi.waitFor(() => expect(fetchMock).toHaveBeenCalled());
  });

  it('describe a request that got no answer', async () => {
    reportTransportFailure(
      'zv',
      'zv.b2.getAllSymbols',
      'https://x.test/api/v1/misc/all_symbols?a=1',
      { method: 'get' },
      new TypeError('Failed to fetch'),
    );
    reportTransportFailure('py-core', 'py-core.x', '/p', undefined, null);
    const records = vi.mocked(console.error).mock.calls.map(([line]) => JSON.parse(line as string));
    expect(records[0]).toMatchObject({
      backend: 'zv',
      surface: 'http',
      method: 'GET',
      path: '/api/v1/misc/all_symbols?a=1',
      failureMessage: 'Failed to fetch',
      responseBody: { message: 'Failed to fetch' },
    });
    expect(records[0]).not.toHaveProperty('status');
    expect(records[1]).toMatchObject({ method: 'GET', failureMessage: 'Transport error' });
  });

  it('describe a WebSocket failure', () => {
    reportWebSocketFailure('py-core.ws.backtest', 'backtest', 'closed early');
    const record = JSON.parse(vi.mocked(console.error).mock.calls[0]![0] as string);
    expect(record).toMatchObject({
      backend: 'py-core',
      surface: 'websocket',
      wsType: 'backtest',
      responseBody: { message: 'closed early' },
    });
  });
});

describe('postClientLog', () => {
  it.each([
    ['empty error', ['  ', 'T', 'info'], 'error is required'],
    ['missing type', ['e', undefined, 'info'], 'errorType is required'],
    ['unknown level', ['e', 'T', 'fatal'], 'logLevel must be one of: debug, info, warn, warning, error'],
  ])('refuses %s locally and sends nothing', async (_, args, error) => {
    expect(await postClientLog(...(args as [unknown, unknown, unknown]))).toEqual({ success: false, error });
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it('sends trimmed texts and the level in lower case, without credentials', async () => {
    expect(await postClientLog('  Client connected ', ' AppLifecycle ', ' WARN ')).toEqual({
      success: true,
      data: { success: true },
    });
    expect(postedBodies()).toEqual([{ error: 'Client connected', errorType: 'AppLifecycle', logLevel: 'warn' }]);
    expect(fetchMock.mock.calls[0]![1]).toMatchObject({ method: 'POST', headers: { 'Content-Type': 'application/json' } });
  });

  it.each([
    ['a refusal with error', new Response('{"error":"bad entry"}', { status: 400 }), 'bad entry', { error: 'bad entry' }],
    [
      'a refusal with message',
      new Response('{"message":"slow down"}', { status: 429 }),
      'slow down',
      { message: 'slow down' },
    ],
    ['a refusal that is not JSON', new Response('oops', { status: 502 }), 'HTTP 502', null],
  ])('answers %s', async (_, res, error, data) => {
    fetchMock.mockResolvedValue(res);
    expect(await postClientLog('e', 'T', 'error')).toEqual({ success: false, error, data });
  });

  it.each([
    ['an error object', new TypeError('Failed to fetch'), 'Failed to fetch'],
    ['something else', 'weird', 'Network error'],
  ])('answers a request that threw %s', async (_, thrown, error) => {
    fetchMock.mockRejectedValue(thrown);
    expect(await postClientLog('e', 'T', 'error')).toEqual({ success: false, error });
  });
});
