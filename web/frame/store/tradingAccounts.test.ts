import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AppConfigStore, CONFIG_FILE, WRITE_REFUSED_MESSAGE } from '../config/appConfigStore';
import { createMemoryFileService, type MemoryFileService } from '../config/configFiles';
import { createMemorySecretStore, type SecretStore } from '../secrets/secretStore';
import { createFaultyFileService } from '../shell/testing/faultyConfigFiles';
import { ACCOUNT_ID_REQUIRED, createTradingAccounts } from './tradingAccounts';

/** A protected store that can be made to fail, and counts its calls. */
function fakeProtectedStore(initial: Record<string, string> = {}) {
  const inner = createMemorySecretStore(initial);
  const state = { failing: false, failNext: 0, calls: { get: 0, set: 0, delete: 0 } };
  const guard = (op: 'get' | 'set' | 'delete') => {
    state.calls[op] += 1;
    if (state.failNext > 0) {
      state.failNext -= 1;
      throw new Error(`protected store write: ${op} refused`);
    }
    if (state.failing) throw new Error(`protected store write: ${op} refused`);
  };
  const store: SecretStore = {
    async get(name) {
      guard('get');
      return inner.get(name);
    },
    async set(name, value) {
      guard('set');
      return inner.set(name, value);
    },
    async delete(name) {
      guard('delete');
      return inner.delete(name);
    },
  };
  return { store, values: inner.values, state };
}

let clock = 0;
const now = () => new Date(Date.UTC(2025, 0, 1) + clock++ * 1000);

function setup(configText?: string, secrets: Record<string, string> = {}) {
  const fs: MemoryFileService = createMemoryFileService(configText === undefined ? {} : { [CONFIG_FILE]: configText });
  const config = new AppConfigStore(fs);
  const protectedStore = fakeProtectedStore(secrets);
  const accounts = createTradingAccounts({ config, secrets: protectedStore.store, now });
  const fileText = () => fs.files.get(CONFIG_FILE) ?? '';
  const stored = () => (JSON.parse(fileText()) as { trading_accounts?: Record<string, unknown>[] }).trading_accounts;
  return { fs, config, protectedStore, accounts, fileText, stored };
}

const broker = (id: string, extra: Record<string, unknown> = {}) => ({
  id,
  account_number: `PA${id}`,
  status: 'ACTIVE',
  created_at: '2024-06-01T00:00:00Z',
  ...extra,
});

beforeEach(() => {
  clock = 0;
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

describe('adding accounts', () => {
  it('makes the first account default and active, the second neither; keys go to the protected store', async () => {
    const { accounts, protectedStore, fileText, stored } = setup();
    await accounts.addTradingAccount(broker('A'), { name: 'Main', apiKey: 'PKAAAA1111', secret: 'SECRET-A-123' });
    const list = await accounts.addTradingAccount(broker('B'), {
      name: 'OAuth',
      alpacaAuth: 'oauth',
      zvOauthLinkId: 'link-1',
    });

    expect(list.map((a) => [a.id, a.is_default, a.torvane_active, a.alpaca_auth])).toEqual([
      ['A', true, true, 'api_key'],
      ['B', false, false, 'oauth'],
    ]);
    expect(list[0]).toMatchObject({ name: 'Main', broker: 'Alpaca', apiKey: 'PKAAAA1111', secret: 'SECRET-A-123' });
    expect(list[0]).toMatchObject({ account_number: 'PAA', created_at: '2024-06-01T00:00:00Z' });
    expect(list[0]!.added_at).toMatch(/^2025-01-01T/);
    expect(list[1]).toMatchObject({ apiKey: '', secret: '', zv_oauth_link_id: 'link-1' });
    expect(list[0]).not.toHaveProperty('zv_oauth_link_id');

    expect(protectedStore.values).toEqual(
      new Map([
        ['trading_account:A:api_key', 'PKAAAA1111'],
        ['trading_account:A:secret', 'SECRET-A-123'],
      ]),
    );
    expect(fileText()).not.toMatch(/apiKey|"secret"|PKAAAA1111|SECRET-A-123/);
    expect(stored()).toHaveLength(2);
  });

  it('refuses an id that is already in the list and leaves the list unchanged', async () => {
    const { accounts, fileText } = setup();
    await accounts.addTradingAccount(broker('A'), { name: 'One' });
    const before = fileText();
    await expect(accounts.addTradingAccount(broker('A'), { name: 'Two' })).rejects.toThrow(
      'Account with ID A already exists',
    );
    expect(fileText()).toBe(before);
  });

  it.each([
    ['missing', {}],
    ['empty', { id: '' }],
    ['blank', { id: '   ' }],
    ['a number', { id: 7 }],
  ])('refuses an account whose id is %s', async (_, account) => {
    const { accounts, fs } = setup();
    await expect(accounts.addTradingAccount(account, { name: 'x' })).rejects.toThrow(ACCOUNT_ID_REQUIRED);
    expect(fs.files.get(CONFIG_FILE) ?? '{}').not.toContain('trading_accounts');
  });

  it('writes nothing when the protected store refuses the keys', async () => {
    const { accounts, protectedStore, fs } = setup('{"trading_accounts":[]}');
    protectedStore.state.failing = true;
    await expect(accounts.addTradingAccount(broker('A'), { name: 'x', apiKey: 'PK12345678' })).rejects.toThrow(
      'protected store write: set refused',
    );
    expect(fs.files.get(CONFIG_FILE)).toBe('{"trading_accounts":[]}');
  });
});

describe('after a failed read of the configuration', () => {
  const storedText = JSON.stringify({
    trading_accounts: [
      { id: 'A', name: 'Main', alpaca_auth: 'api_key' },
      { id: 'B', name: 'Second', alpaca_auth: 'api_key' },
    ],
    default_color_mode: 'light',
  });

  function faultySetup() {
    const fs = createFaultyFileService({ [CONFIG_FILE]: storedText });
    const config = new AppConfigStore(fs);
    const accounts = createTradingAccounts({ config, secrets: fakeProtectedStore().store, now });
    const ids = () =>
      (JSON.parse(fs.files.get(CONFIG_FILE)!) as { trading_accounts: { id: string }[] }).trading_accounts.map((a) => a.id);
    return { fs, config, accounts, ids };
  }

  it('an OAuth account added once the file reads again joins every stored account', async () => {
    const { fs, accounts, ids } = faultySetup();
    fs.fail('readText', /app_config\.json/, 1);
    expect(await accounts.loadTradingAccounts()).toEqual([]);

    const list = await accounts.addTradingAccount(broker('C'), { name: 'OAuth', alpacaAuth: 'oauth' });
    expect(list.map((a) => a.id)).toEqual(['A', 'B', 'C']);
    expect(ids()).toEqual(['A', 'B', 'C']);
    expect(JSON.parse(fs.files.get(CONFIG_FILE)!)).toMatchObject({ default_color_mode: 'light' });
  });

  it('refuses every change while the file still cannot be read, writing nothing, and a later good read shows the accounts', async () => {
    const { fs, accounts } = faultySetup();
    fs.fail('readText', /app_config\.json/);
    expect(await accounts.loadTradingAccounts()).toEqual([]);
    const changes: [string, () => Promise<unknown>][] = [
      ['add', () => accounts.addTradingAccount(broker('C'), { name: 'OAuth', alpacaAuth: 'oauth' })],
      ['update', () => accounts.updateTradingAccount('A', { name: 'x' })],
      ['delete', () => accounts.deleteTradingAccount('A')],
      ['activate', () => accounts.setActiveTradingAccount('A')],
      ['remove OAuth', () => accounts.removeOAuthAccounts()],
    ];
    for (const [, change] of changes) await expect(change()).rejects.toThrow(WRITE_REFUSED_MESSAGE);
    expect(fs.files.get(CONFIG_FILE)).toBe(storedText);
    expect(fs.calls.filter((c) => c.op === 'writeText')).toEqual([]);

    // No restart: the next plain read loads the file again.
    fs.heal();
    expect((await accounts.loadTradingAccounts()).map((a) => a.id)).toEqual(['A', 'B']);
  });

  it('refuses a list read before a reload that changed the stored accounts', async () => {
    const { fs, config, ids } = faultySetup();
    await config.init();
    const read = config.get('trading_accounts');
    fs.files.set(CONFIG_FILE, JSON.stringify({ trading_accounts: [{ id: 'Z' }] }));
    await config.load();
    await expect(config.setIfUnchanged('trading_accounts', read, [])).rejects.toThrow(WRITE_REFUSED_MESSAGE);
    expect(ids()).toEqual(['Z']);
  });
});

describe('plain keys left in the configuration', () => {
  const legacy = JSON.stringify({
    trading_accounts: [
      { id: 'A', name: 'Old', apiKey: 'PKPLAIN0001', secret: 'PLAINSECRET1', is_default: true, torvane_active: true },
      { id: 'B', name: 'Keyless', alpaca_auth: 'oauth' },
    ],
  });

  it('moves them to the protected store once, removes them from the file and keeps them in the loaded list', async () => {
    const { accounts, protectedStore, fileText } = setup(legacy);
    const list = await accounts.loadTradingAccounts();
    expect(list[0]).toMatchObject({ apiKey: 'PKPLAIN0001', secret: 'PLAINSECRET1' });
    expect(list[1]).toMatchObject({ apiKey: '', secret: '' });
    expect(protectedStore.values.get('trading_account:A:api_key')).toBe('PKPLAIN0001');
    expect(protectedStore.values.get('trading_account:A:secret')).toBe('PLAINSECRET1');
    expect(fileText()).not.toMatch(/PKPLAIN0001|PLAINSECRET1|apiKey/);

    const sets = protectedStore.state.calls.set;
    const again = await accounts.loadTradingAccounts({ forceReload: true });
    expect(again).toEqual(list);
    expect(protectedStore.state.calls.set).toBe(sets);
  });

  it('keeps them in the file when the protected store fails, and moves them at a later load', async () => {
    const { accounts, protectedStore, fileText } = setup(legacy);
    protectedStore.state.failing = true;
    const list = await accounts.loadTradingAccounts();
    expect(list[0]).toMatchObject({ apiKey: 'PKPLAIN0001', secret: 'PLAINSECRET1' });
    expect(fileText()).toBe(legacy);

    // Another change while the store still fails: it fails too, and the plain keys stay on disk.
    await expect(accounts.setActiveTradingAccount('B')).rejects.toThrow(/protected store/);
    expect(fileText()).toBe(legacy);

    protectedStore.state.failing = false;
    await accounts.loadTradingAccounts();
    expect(fileText()).not.toContain('PKPLAIN0001');
    expect(protectedStore.values.get('trading_account:A:api_key')).toBe('PKPLAIN0001');
  });

  it('stores keys still held in plain before another change writes the list without them', async () => {
    const { accounts, protectedStore, fileText } = setup(legacy);
    protectedStore.state.failNext = 1; // the move inside this change fails, the store then recovers
    const list = await accounts.setActiveTradingAccount('B');
    expect(list.find((a) => a.id === 'A')).toMatchObject({ apiKey: 'PKPLAIN0001' });
    expect(protectedStore.values.get('trading_account:A:secret')).toBe('PLAINSECRET1');
    expect(fileText()).not.toContain('PLAINSECRET1');
  });
});

describe('reading accounts', () => {
  it('fills in keys from the protected store, empty when it has none or cannot be read', async () => {
    const config = JSON.stringify({ trading_accounts: [{ id: 'A' }, { id: 'B' }] });
    const { accounts, protectedStore } = setup(config, { 'trading_account:A:api_key': 'PKSTORED01' });
    expect((await accounts.loadTradingAccounts()).map((a) => [a.apiKey, a.secret])).toEqual([
      ['PKSTORED01', ''],
      ['', ''],
    ]);

    const fresh = setup(config, { 'trading_account:A:api_key': 'PKSTORED01' });
    fresh.protectedStore.state.failing = true;
    expect((await fresh.accounts.loadTradingAccounts()).map((a) => a.apiKey)).toEqual(['', '']);
    expect(protectedStore.state.calls.get).toBe(4);
  });

  it('asks the protected store once per key across repeated loads', async () => {
    const { accounts, protectedStore } = setup(JSON.stringify({ trading_accounts: [{ id: 'A' }] }));
    for (let i = 0; i < 5; i++) await accounts.loadTradingAccounts();
    expect(protectedStore.state.calls.get).toBe(2);
  });

  it('returns a deep copy, and treats a value that is not a list as no accounts', async () => {
    const { accounts, config } = setup(JSON.stringify({ trading_accounts: [{ id: 'A', nested: { x: 1 } }] }));
    const list = await accounts.loadTradingAccounts();
    (list[0]!.nested as { x: number }).x = 2;
    expect(config.get<{ nested: { x: number } }[]>('trading_accounts')![0]!.nested.x).toBe(1);

    const other = setup(JSON.stringify({ trading_accounts: { id: 'A' } }));
    expect(await other.accounts.loadTradingAccounts()).toEqual([]);
    expect(await other.accounts.removeOAuthAccounts()).toEqual([]);
  });
});

describe('changing accounts', () => {
  async function twoAccounts() {
    const env = setup();
    await env.accounts.addTradingAccount(broker('A'), { name: 'A', apiKey: 'PKAAAAAAAA', secret: 'SAAAAAAAAA' });
    await env.accounts.addTradingAccount(broker('B'), { name: 'B', apiKey: 'PKBBBBBBBB', secret: 'SBBBBBBBBB' });
    return env;
  }

  it('update keeps id, created_at and added_at, stamps last_updated and stores new keys', async () => {
    const { accounts, protectedStore, fileText } = await twoAccounts();
    const before = (await accounts.loadTradingAccounts())[0]!;
    const list = await accounts.updateTradingAccount('A', {
      id: 'Z',
      created_at: 'changed',
      added_at: 'changed',
      name: 'Renamed',
      secret: 'SNEWSECRET',
      apiKey: '',
    });
    expect(list[0]).toMatchObject({
      id: 'A',
      created_at: before.created_at,
      added_at: before.added_at,
      name: 'Renamed',
      secret: 'SNEWSECRET',
    });
    expect(list[0]!.last_updated).toMatch(/^2025-01-01T/);
    expect(protectedStore.values.get('trading_account:A:secret')).toBe('SNEWSECRET');
    expect(protectedStore.values.get('trading_account:A:api_key')).toBe('PKAAAAAAAA');
    expect(fileText()).not.toContain('SNEWSECRET');
    await expect(accounts.updateTradingAccount('nope', {})).rejects.toThrow('Account with ID nope not found');
  });

  it('delete removes the record and its keys; deleting the active one leaves none active', async () => {
    const { accounts, protectedStore } = await twoAccounts();
    const list = await accounts.deleteTradingAccount('A');
    expect(list.map((a) => [a.id, a.torvane_active, a.is_default])).toEqual([['B', false, false]]);
    expect([...protectedStore.values.keys()]).toEqual(['trading_account:B:api_key', 'trading_account:B:secret']);
    await expect(accounts.deleteTradingAccount('A')).rejects.toThrow('Account with ID A not found');
  });

  it('delete goes ahead when the protected store cannot delete', async () => {
    const { accounts, protectedStore, stored } = await twoAccounts();
    const deleteSpy = vi.spyOn(protectedStore.store, 'delete').mockRejectedValue(new Error('locked'));
    expect((await accounts.deleteTradingAccount('B')).map((a) => a.id)).toEqual(['A']);
    expect(deleteSpy).toHaveBeenCalledTimes(2);
    expect(stored()!.map((a) => a.id)).toEqual(['A']);
  });

  it('setActiveTradingAccount activates one and stamps every record', async () => {
    const { accounts } = await twoAccounts();
    const list = await accounts.setActiveTradingAccount('B');
    expect(list.map((a) => a.torvane_active)).toEqual([false, true]);
    expect(new Set(list.map((a) => a.last_updated)).size).toBe(1);
    expect(list.every((a) => typeof a.last_updated === 'string')).toBe(true);
    await expect(accounts.setActiveTradingAccount('C')).rejects.toThrow('Account with ID C not found');
  });

  it('removeOAuthAccounts makes the first remaining account default and active, and drops OAuth keys', async () => {
    const env = setup();
    await env.accounts.addTradingAccount(broker('O1'), { name: 'o', alpacaAuth: 'oauth', apiKey: 'PKOAUTH001' });
    await env.accounts.addTradingAccount(broker('K1'), { name: 'k1' });
    await env.accounts.addTradingAccount(broker('K2'), { name: 'k2' });
    const list = await env.accounts.removeOAuthAccounts();
    expect(list.map((a) => [a.id, a.is_default, a.torvane_active])).toEqual([
      ['K1', true, true],
      ['K2', false, false],
    ]);
    expect(env.protectedStore.values.has('trading_account:O1:api_key')).toBe(false);
    expect(env.stored()!.map((a) => a.id)).toEqual(['K1', 'K2']);
  });

  it('removeOAuthAccounts leaves flags that a remaining account holds, and writes nothing without OAuth accounts', async () => {
    const { accounts, config } = await twoAccounts();
    await accounts.setActiveTradingAccount('B');
    const setSpy = vi.spyOn(config, 'set');
    const list = await accounts.removeOAuthAccounts();
    expect(list.map((a) => [a.is_default, a.torvane_active])).toEqual([
      [true, false],
      [false, true],
    ]);
    expect(setSpy).not.toHaveBeenCalled();
  });

  it('runs concurrent changes one after the other, so all of them land', async () => {
    const { accounts, stored, protectedStore } = setup();
    const results = await Promise.all([
      accounts.addTradingAccount(broker('A'), { name: 'A', apiKey: 'PKAAAAAAAA' }),
      accounts.addTradingAccount(broker('B'), { name: 'B', apiKey: 'PKBBBBBBBB' }),
      accounts.addTradingAccount(broker('C'), { name: 'C' }),
      accounts.updateTradingAccount('A', { name: 'A2' }),
      accounts.setActiveTradingAccount('C'),
      accounts.deleteTradingAccount('B'),
      accounts.loadTradingAccounts(),
    ]);
    expect(stored()!.map((a) => [a.id, a.name, a.torvane_active])).toEqual([
      ['A', 'A2', false],
      ['C', 'C', true],
    ]);
    expect(results[6]!.map((a) => a.id)).toEqual(['A', 'C']);
    expect([...protectedStore.values.keys()]).toEqual(['trading_account:A:api_key']);
  });
});
