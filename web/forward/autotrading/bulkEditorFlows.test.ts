import { describe, expect, it, vi } from 'vitest';
import type { TradingAccount } from '../../frame';
import {
  bulkEditorTexts,
  loadSavedRun,
  readBundleForRun,
  startBulkRun,
  type BulkStartCalls,
  type BundleReadCalls,
} from './bulkEditorFlows';
import { defaultBulkRunForm } from './bulkRunForm';
import type { BulkRunTransport } from './bulkTransports';
import { testTransport } from './testing/testTransport';

vi.mock('../../markets', async (original) => ({
  ...(await original<typeof import('../../markets')>()),
  readForwardParamDefaults: () => ({ LOOKBACK: { type: 'int', value: '20' } }),
  saveForwardParamDefaults: () => undefined,
}));

const entry = 'from orvantelix.inputs import params\n\nLOOKBACK = params.LOOKBACK\n';
const bundle = (files: unknown[]) =>
  JSON.stringify({ format: 'orvantelix-runnable-v1', entryModulePath: 'main', entryFlatFilename: 'main.py', files });
const mainFile = { modulePath: 'main', flatFilename: 'main.py', content: entry };
const helperFile = { modulePath: 'helper', flatFilename: 'helper.py', content: 'X = 1\n' };

function reader(text: Promise<string>, desktop = true): BundleReadCalls & { readTextFile: ReturnType<typeof vi.fn> } {
  return { isDesktopShell: () => desktop, readTextFile: vi.fn(() => text) };
}

describe('reading a chosen bundle', () => {
  it('takes the parameter names and the script from one read', async () => {
    const calls = reader(Promise.resolve(bundle([mainFile, helperFile])));
    const read = await readBundleForRun('/ws/a.bundle.json', calls);
    expect(read).toEqual({
      ok: true,
      path: '/ws/a.bundle.json',
      names: ['LOOKBACK'],
      script: {
        code: entry,
        entry_filename: 'main.py',
        workspace_modules: [
          { filename: 'main.py', content: entry },
          { filename: 'helper.py', content: 'X = 1\n' },
        ],
      },
    });
    expect(calls.readTextFile).toHaveBeenCalledTimes(1);
  });

  it.each<[string, string, string]>([
    ['cut-off JSON', bundle([mainFile]).slice(0, 40), 'Invalid JSON.'],
    ['another format', JSON.stringify({ format: 'other' }), 'Not a Orvantelix runnable bundle (orvantelix-runnable-v1).'],
    ['no entry script among its files', bundle([helperFile]), bulkEditorTexts.noEntry],
  ])('refuses %s', async (_case, text, error) => {
    expect(await readBundleForRun('/ws/a.bundle.json', reader(Promise.resolve(text)))).toEqual({
      ok: false,
      path: '/ws/a.bundle.json',
      error,
    });
  });

  it('keeps a failed read as the reason, with the fallback text when it has none', async () => {
    const failure = new Error('');
    const read = await readBundleForRun('/ws/a.bundle.json', reader(Promise.reject(failure)));
    expect(read).toEqual({
      ok: false,
      path: '/ws/a.bundle.json',
      error: 'Could not read the algo file.',
      readFailure: failure,
    });
  });

  it('reads nothing outside the desktop app', async () => {
    const calls = reader(Promise.resolve(bundle([mainFile])), false);
    expect(await readBundleForRun('/ws/a.bundle.json', calls)).toMatchObject({
      ok: false,
      error: bulkEditorTexts.desktopOnly,
    });
    expect(calls.readTextFile).not.toHaveBeenCalled();
  });
});

const transport = testTransport;

describe('loading the saved run', () => {
  it.each<[string, Partial<BulkRunTransport>, string]>([
    [
      'a failed request',
      { fetchEditState: async () => Promise.reject(new Error('')) },
      'Could not load saved bulk configuration.',
    ],
    ['nothing saved, locally', {}, ''],
    ['nothing saved on a runner', { editStateEmptyMessage: 'No saved run on this runner.' }, 'No saved run on this runner.'],
    ['a run without script', { fetchEditState: async () => ({ bulk_run_id: 'b', code: '  ' }) }, bulkEditorTexts.noScript],
  ])('ends with an error text for %s', async (_case, overrides, error) => {
    expect(await loadSavedRun(transport(overrides))).toEqual({ ok: false, error });
  });

  it('fills the form from the saved run', async () => {
    const saved = { bulk_run_id: 'b', code: entry, period_minutes: 15, inputs: [{ name: 'LOOKBACK', value: 5 }] };
    const load = await loadSavedRun(transport({ fetchEditState: async () => saved }));
    expect(load).toMatchObject({ ok: true, saved, paramNames: ['LOOKBACK'], form: { periodMinutes: '15' } });
  });
});

const keysAccount = { id: 'a', apiKey: 'PK', secret: 's', torvane_active: true } as TradingAccount;
const script = { code: entry, entry_filename: 'main.py', workspace_modules: [] };

function starter(overrides: Partial<BulkStartCalls> = {}) {
  const appendRunEvent = vi.fn<BulkStartCalls['appendRunEvent']>();
  const saveForwardParamDefaults = vi.fn<BulkStartCalls['saveForwardParamDefaults']>();
  const wire = { alpacaWire: { api_key: 'PK' }, paper: true } as Awaited<
    ReturnType<BulkStartCalls['brokerWireCredentials']>
  >;
  const calls: BulkStartCalls = {
    accounts: () => [keysAccount],
    sessionToken: () => 'tok',
    brokerWireCredentials: async () => wire,
    appendRunEvent,
    saveForwardParamDefaults,
    ...overrides,
  };
  return Object.assign(calls, { appendRunEvent, saveForwardParamDefaults });
}

const start = (calls: BulkStartCalls, startBulk: BulkRunTransport['startBulk'] = async () => undefined) =>
  startBulkRun(
    {
      isEdit: false,
      form: { ...defaultBulkRunForm(), inputRows: { LOOKBACK: { type: 'int', value: '30' } } },
      script,
      paramNames: ['LOOKBACK'],
      saved: null,
      fundamentalsItems: [],
      transport: transport({ startBulk }),
    },
    calls,
  );

describe('starting the job', () => {
  it('logs the start, sends it and keeps the parameter values as defaults', async () => {
    const calls = starter();
    const startBulk = vi.fn(async () => undefined);
    expect(await start(calls, startBulk)).toBeNull();
    expect(startBulk).toHaveBeenCalledTimes(1);
    const events = calls.appendRunEvent.mock.calls.map(([event]) => event.eventType);
    expect(events).toEqual(['bulk_forward_enqueue', 'bulk_forward_started']);
    expect(calls.saveForwardParamDefaults).toHaveBeenCalledWith({ LOOKBACK: { type: 'int', value: '30' } });
  });

  it('reports a start the engine refused, logs it without run id and keeps the old defaults', async () => {
    const calls = starter();
    const failure = await start(calls, async () => Promise.reject(new Error('Engine closed the connection')));
    expect(failure).toBe('Engine closed the connection');
    expect(calls.appendRunEvent).toHaveBeenLastCalledWith({
      level: 'error',
      eventType: 'bulk_forward_start_failed',
      summary: 'Engine closed the connection',
    });
    expect(calls.saveForwardParamDefaults).not.toHaveBeenCalled();
  });

  it.each<[string, Partial<BulkStartCalls>, string]>([
    ['no active account', { accounts: () => [{ ...keysAccount, torvane_active: false }] }, bulkEditorTexts.noAccount],
    [
      'an active account without keys or sign-in',
      { accounts: () => [{ ...keysAccount, secret: '' }] },
      bulkEditorTexts.noAccount,
    ],
    [
      'a sign-in token that cannot be fetched',
      { brokerWireCredentials: async () => Promise.reject(new Error('')) },
      'Could not get OAuth broker token.',
    ],
  ])('sends and logs nothing with %s', async (_case, overrides, text) => {
    const calls = starter(overrides);
    const startBulk = vi.fn(async () => undefined);
    expect(await start(calls, startBulk)).toBe(text);
    expect(startBulk).not.toHaveBeenCalled();
    expect(calls.appendRunEvent).not.toHaveBeenCalled();
  });
});
