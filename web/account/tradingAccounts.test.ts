// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { PendingOAuthAccount, TradingAccount } from '../frame';
import {
  closeOAuthWindows,
  completePendingOAuthAccount,
  DialogOpenPoll,
  newOAuthWindowLabel,
  oauthReturnUrl,
  oauthWindowConfig,
  openOAuthWindow,
  pendingAccountSettings,
  readOAuthReturn,
  withoutOAuthReturn,
  type OAuthWindowDeps,
  type PendingAccountDeps,
} from './oauthConnection';
import {
  accountModeLabel,
  accountsFingerprint,
  formatDetailValue,
  sortAccounts,
  withoutSecrets,
} from './tradingAccountsModel';

function account(fields: Partial<TradingAccount> & { id: string }): TradingAccount {
  return {
    name: fields.id,
    apiKey: '',
    secret: '',
    broker: 'Alpaca',
    alpaca_auth: 'api_key',
    is_default: false,
    torvane_active: false,
    added_at: '2026-01-01T00:00:00.000Z',
    ...fields,
  };
}

describe('the row order', () => {
  const rows = [
    account({ id: 'a', account_number: 'PA300', torvane_active: true, trading_blocked: true, cash: '5' }),
    account({ id: 'b', account_number: 'PA100', trading_blocked: false, cash: '40', apiKey: 'AKLIVE' }),
    account({ id: 'c', account_number: 'PA250', trading_blocked: true, cash: 7 }),
    account({ id: 'd', account_number: 'PA200', cash: '300' }),
  ];
  const ids = (list: TradingAccount[]) => list.map((row) => row.id).join('');

  it.each([
    { column: 'account_number', direction: 'ascending', order: 'bdca' },
    { column: 'account_number', direction: 'descending', order: 'acdb' },
    // Without a field of that name (Active) or with booleans (Trading Blocked): the stored order.
    { column: 'active', direction: 'ascending', order: 'abcd' },
    { column: 'trading_blocked', direction: 'descending', order: 'abcd' },
    // Amounts stored as text compare as text; a number among them compares equal to all.
    { column: 'cash', direction: 'ascending', order: 'dbac' },
    { column: 'mode', direction: 'ascending', order: 'bacd' },
  ] as const)('by $column $direction: $order', ({ column, direction, order }) => {
    expect(ids(sortAccounts(rows, { column, direction }))).toBe(order);
  });

  it('leaves the stored list as it was', () => {
    sortAccounts(rows, { column: 'account_number', direction: 'ascending' });
    expect(ids(rows)).toBe('abcd');
  });
});

describe('accountModeLabel', () => {
  it.each([
    { name: 'no key', fields: {}, label: 'PAPER' },
    { name: 'a PK key', fields: { apiKey: 'PK123' }, label: 'PAPER' },
    { name: 'an AK key', fields: { apiKey: ' AK123' }, label: 'LIVE' },
    { name: 'another key', fields: { apiKey: 'XY123' }, label: 'PAPER' },
    { name: 'an AK key with alpacaPaper true', fields: { apiKey: 'AK1', alpacaPaper: true }, label: 'PAPER' },
    { name: 'a PK key with alpacaPaper false', fields: { apiKey: 'PK1', alpacaPaper: false }, label: 'LIVE' },
    { name: 'OAuth without key, alpacaPaper false', fields: { alpaca_auth: 'oauth', alpacaPaper: false }, label: 'LIVE' },
  ] as const)('$name: $label', ({ fields, label }) => {
    expect(accountModeLabel(account({ id: 'x', ...fields }))).toBe(label);
  });
});

describe('the details list', () => {
  it.each([
    [null, '—'],
    [undefined, '—'],
    [true, 'true'],
    [false, 'false'],
    [0, '0'],
    ['ACTIVE', 'ACTIVE'],
    [{ a: 1, b: [2] }, '{\n  "a": 1,\n  "b": [\n    2\n  ]\n}'],
    [[], '[]'],
  ])('formats %j as %j', (value, text) => {
    expect(formatDetailValue(value)).toBe(text);
  });

  it('falls back to the plain text form when JSON fails', () => {
    const loop: Record<string, unknown> = {};
    loop.self = loop;
    expect(formatDetailValue(loop)).toBe('[object Object]');
  });

  it('lists no key pair and no field whose name marks a secret, at any depth', () => {
    const record = {
      id: 'a',
      apiKey: 'PKSECRET',
      secret: 's3cret',
      api_key: 'k',
      oauth_token: 't',
      Client_Secret: 'c',
      nested: { access_token: 'x', kept: 1 },
      list: [{ password: 'p', kept: 2 }],
      status: 'ACTIVE',
    };
    expect(withoutSecrets(record)).toEqual({ id: 'a', nested: { kept: 1 }, list: [{ kept: 2 }], status: 'ACTIVE' });
    expect(JSON.stringify(withoutSecrets(record))).not.toMatch(/PKSECRET|s3cret/);
  });
});

describe('accountsFingerprint', () => {
  const base = account({ id: 'b', account_number: 'PA1', cash: '10', buying_power: '20', status: 'ACTIVE' });

  it('does not depend on the order of the list or on fields it does not reduce to', () => {
    const other = account({ id: 'a' });
    expect(accountsFingerprint([base, other])).toBe(accountsFingerprint([other, { ...base, equity: '99' }]));
  });

  it.each([
    ['name', { name: 'Renamed' }],
    ['account_number', { account_number: 'PA2' }],
    ['alpaca_auth', { alpaca_auth: 'oauth' as const }],
    ['zv_oauth_link_id', { zv_oauth_link_id: 'link-1' }],
    ['apiKey', { apiKey: 'PKNEW' }],
    ['secret', { secret: 'new' }],
    ['torvane_active', { torvane_active: true }],
    ['status', { status: 'CLOSED' }],
    ['cash', { cash: '11' }],
    ['buying_power', { buying_power: '21' }],
  ])('changes with %s', (_field, change) => {
    expect(accountsFingerprint([{ ...base, ...change }])).not.toBe(accountsFingerprint([base]));
  });

  it('writes missing fields as empty texts or null', () => {
    const bare = { id: 'z' } as TradingAccount;
    expect(JSON.parse(accountsFingerprint([bare]))).toEqual([
      {
        id: 'z',
        name: '',
        account_number: '',
        alpaca_auth: '',
        zv_oauth_link_id: '',
        apiKey: '',
        secret: '',
        torvane_active: false,
        status: '',
        cash: null,
        buying_power: null,
      },
    ]);
  });
});

describe('completePendingOAuthAccount', () => {
  const broker = { id: 'oauth-1', account_number: 'PA777', status: 'ACTIVE' };
  const found: PendingOAuthAccount = { success: true, account: broker, connectionLabel: 'Main', linkId: 'link-9' };
  const nothing: PendingOAuthAccount = { success: false };

  function deps(answers: (PendingOAuthAccount | Error | 'hang')[], stored: TradingAccount[] = []) {
    const made = {
      asked: 0,
      acks: 0,
      added: [] as { account: Record<string, unknown>; details: unknown }[],
      shown: [] as TradingAccount[][],
      stored,
      addError: undefined as Error | undefined,
    };
    const d: PendingAccountDeps = {
      fetchPending: () => {
        const next = answers[Math.min(made.asked, answers.length - 1)]!;
        made.asked += 1;
        if (next === 'hang') return new Promise(() => undefined);
        return next instanceof Error ? Promise.reject(next) : Promise.resolve(next);
      },
      ack: async () => {
        made.acks += 1;
        throw new Error('ack failed');
      },
      load: async () => made.stored,
      add: async (account, details) => {
        if (made.addError) throw made.addError;
        made.added.push({ account, details });
        made.stored = [...made.stored, account as TradingAccount];
        return made.stored;
      },
      setAccounts: (list) => made.shown.push(list),
    };
    return { made, d };
  }

  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('stores a pending account with its settings, shows the list and acknowledges it', async () => {
    const { made, d } = deps([found]);
    await expect(completePendingOAuthAccount({}, d)).resolves.toEqual({ success: true });
    expect(made.added).toEqual([
      { account: broker, details: { name: 'Main', apiKey: '', secret: '', alpacaAuth: 'oauth', zvOauthLinkId: 'link-9' } },
    ]);
    expect(made.shown).toEqual([[broker]]);
    expect(made.acks).toBe(1);
  });

  it('asks six times, 900 ms apart, then fails with the text for nothing pending', async () => {
    const { made, d } = deps([nothing]);
    const run = completePendingOAuthAccount({ withRetry: true }, d);
    await vi.advanceTimersByTimeAsync(0);
    expect(made.asked).toBe(1);
    await vi.advanceTimersByTimeAsync(899);
    expect(made.asked).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(made.asked).toBe(2);
    await vi.advanceTimersByTimeAsync(900 * 4);
    expect(made.asked).toBe(6);
    await expect(run).resolves.toEqual({
      success: false,
      error: 'Could not finish Alpaca sign-in. Try connecting again.',
    });
    expect(vi.getTimerCount()).toBe(0); // no pause after the last attempt
    expect(made.added).toHaveLength(0);
  });

  it('asks once without retry and gives the answer error', async () => {
    const { made, d } = deps([{ success: false, error: 'link expired' }]);
    await expect(completePendingOAuthAccount({ withRetry: false }, d)).resolves.toEqual({
      success: false,
      error: 'link expired',
    });
    expect(made.asked).toBe(1);
  });

  it('goes on after answers without an account and stops at the first with one', async () => {
    const { made, d } = deps([nothing, { success: true }, found]);
    const run = completePendingOAuthAccount({}, d);
    await vi.advanceTimersByTimeAsync(1800);
    await expect(run).resolves.toEqual({ success: true });
    expect(made.asked).toBe(3);
  });

  it('ends the run at once when an ask rejects or loses the 8 s race', async () => {
    const refused = deps([new Error('Sign in is required.')]);
    await expect(completePendingOAuthAccount({}, refused.d)).rejects.toThrow('Sign in is required.');
    expect(refused.made.asked).toBe(1);

    const slow = deps(['hang']);
    const run = completePendingOAuthAccount({}, slow.d);
    const outcome = expect(run).rejects.toThrow('OAuth pending-account timed out.');
    await vi.advanceTimersByTimeAsync(7999);
    expect(slow.made.asked).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    await outcome;
    expect(slow.made.asked).toBe(1);
  });

  it('leaves an account whose id is already stored (of either kind) as it is, and acknowledges it', async () => {
    const keyPair = account({ id: 'oauth-1', name: 'Kept', apiKey: 'PKKEPT' });
    const { made, d } = deps([found], [keyPair]);
    await expect(completePendingOAuthAccount({}, d)).resolves.toEqual({ success: true });
    expect(made.added).toHaveLength(0);
    expect(made.shown).toEqual([[keyPair]]);
    expect(made.acks).toBe(1);
  });

  it('takes "already exists" (any letter case) from the store as stored; other failures go to the caller', async () => {
    const raced = deps([found]);
    raced.made.addError = new Error('Account with ID oauth-1 ALREADY EXISTS');
    await expect(completePendingOAuthAccount({}, raced.d)).resolves.toEqual({ success: true });
    expect(raced.made.shown).toHaveLength(1);
    expect(raced.made.acks).toBe(1);

    const broken = deps([found]);
    broken.made.addError = new Error('config write refused');
    await expect(completePendingOAuthAccount({}, broken.d)).rejects.toThrow('config write refused');
    expect(broken.made.acks).toBe(0);
  });

  it('names a connection by its label under either key, else the account number, else "Alpaca"', () => {
    const of = (pending: PendingOAuthAccount, acct: Record<string, unknown> = {}) =>
      pendingAccountSettings(pending, acct).name;
    expect(of({ connection_label: 'A', connectionLabel: 'B' })).toBe('A');
    expect(of({ connectionLabel: 'B' })).toBe('B');
    expect(of({ connection_label: '' }, { account_number: 'PA1' })).toBe('PA1');
    expect(of({})).toBe('Alpaca');
    expect(pendingAccountSettings({ api_key: 'PK1', apiSecret: 's', link_id: 'l' }, {})).toEqual({
      name: 'Alpaca',
      apiKey: 'PK1',
      secret: 's',
      alpacaAuth: 'oauth',
      zvOauthLinkId: 'l',
    });
  });
});

describe('the return from the broker', () => {
  it.each([
    ['?alpaca_oauth=success', { result: 'success' }],
    ['?alpaca_oauth=error', { result: 'error', reason: 'Alpaca OAuth failed.' }],
    ['?alpaca_oauth=error&alpaca_oauth_reason=', { result: 'error', reason: 'Alpaca OAuth failed.' }],
    ['?alpaca_oauth=error&alpaca_oauth_reason=access+denied', { result: 'error', reason: 'access denied' }],
    // Decoded once, by the query: a reason encoded twice keeps its escapes.
    ['?alpaca_oauth=error&alpaca_oauth_reason=user%2520said%2520no', { result: 'error', reason: 'user%20said%20no' }],
    ['?alpaca_oauth=error&alpaca_oauth_reason=100%25%20sure', { result: 'error', reason: '100% sure' }],
    ['?alpaca_oauth=maybe', null],
    ['?tab=1', null],
    ['', null],
  ])('%s', (search, expected) => {
    expect(readOAuthReturn(search)).toEqual(expected);
  });

  it('removes only the return keys from the query', () => {
    expect(withoutOAuthReturn('?a=1&alpaca_oauth=error&alpaca_oauth_reason=x&b=2')).toBe('?a=1&b=2');
    expect(withoutOAuthReturn('?alpaca_oauth=success')).toBe('');
  });

  it('returns to the deep link inside the shell and to the page outside it', () => {
    expect(oauthReturnUrl(true)).toBe('orvantelix://app/open?next=%2Faccount');
    expect(oauthReturnUrl(false, 'http://127.0.0.1:5173')).toBe('http://127.0.0.1:5173/account');
  });
});

describe('the sign-in window', () => {
  function windowDeps(inside: boolean, labels: string[] = []) {
    const log: string[] = [];
    const deps: OAuthWindowDeps = {
      insideShell: () => inside,
      openExternal: async (url) => void log.push(`browser ${url}`),
      getAllWindows: async () => labels,
      closeWindow: async (label) => {
        log.push(`close ${label}`);
        if (label === 'alpaca-oauth-stuck') throw new Error('cannot close');
      },
      createWindow: async (label) => void log.push(`create ${label}`),
      sleep: async (ms) => void log.push(`wait ${ms}`),
      now: () => 1700000000000,
    };
    return { deps, log };
  }

  it('has a label by the time, the fixed options and a data folder and 16 random bytes of its own', () => {
    expect(newOAuthWindowLabel(42)).toBe('alpaca-oauth-42');
    const bytes = Uint8Array.from({ length: 16 }, (_, i) => 240 + i);
    expect(oauthWindowConfig('https://app.alpaca.markets/oauth/authorize', 'alpaca-oauth-42', () => bytes)).toEqual({
      url: 'https://app.alpaca.markets/oauth/authorize',
      title: 'Alpaca — connect account',
      width: 1024,
      height: 880,
      minWidth: 520,
      minHeight: 620,
      center: true,
      resizable: true,
      maximizable: true,
      minimizable: true,
      closable: true,
      decorations: true,
      focus: true,
      dataDirectory: 'alpaca-oauth/alpaca-oauth-42',
      dataStoreIdentifier: Array.from(bytes),
    });
    const random = oauthWindowConfig('https://a', 'l').dataStoreIdentifier!;
    expect(random).toHaveLength(16);
    expect(random.every((n) => Number.isInteger(n) && n >= 0 && n <= 255)).toBe(true);
  });

  it('closes the sign-in windows only, skipping one that will not close', async () => {
    const { deps, log } = windowDeps(true, ['main', 'alpaca-oauth-stuck', 'alpaca-oauth-2', 'alpaca-oauth']);
    await closeOAuthWindows(deps);
    expect(log).toEqual(['close alpaca-oauth-stuck', 'close alpaca-oauth-2']);
  });

  it('inside the shell closes the old windows, waits 220 ms and opens a new one', async () => {
    const { deps, log } = windowDeps(true, ['main', 'alpaca-oauth-1']);
    await openOAuthWindow('https://app.alpaca.markets/x', deps);
    expect(log).toEqual(['close alpaca-oauth-1', 'wait 220', 'create alpaca-oauth-1700000000000']);
  });

  it('uses the browser outside the shell and when the window cannot be made', async () => {
    const outside = windowDeps(false);
    await openOAuthWindow('https://app.alpaca.markets/x', outside.deps);
    expect(outside.log).toEqual(['browser https://app.alpaca.markets/x']);

    const refused = windowDeps(true);
    refused.deps.createWindow = async () => {
      throw 'a window with the label alpaca-oauth-1700000000000 already exists';
    };
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    await openOAuthWindow('https://app.alpaca.markets/x', refused.deps);
    expect(refused.log).toEqual(['wait 220', 'browser https://app.alpaca.markets/x']);
    expect(warn).toHaveBeenCalledWith('OAuth in-app window unavailable, using browser:', expect.anything());
    warn.mockRestore();
  });
});

describe('the dialog-open poll', () => {
  const before = [account({ id: 'key', name: 'Key pair' }), account({ id: 'old', alpaca_auth: 'oauth' })];
  const afterRemoval = [account({ id: 'key', name: 'Key pair', torvane_active: true })];

  function poll(loads: (() => Promise<TradingAccount[]>)[]) {
    const changes: TradingAccount[][] = [];
    let i = 0;
    const p = new DialogOpenPoll(
      () => loads[Math.min(i++, loads.length - 1)]!(),
      (list) => changes.push(list),
    );
    return { p, changes };
  }

  it('hands on a list that changed since the dialog opened, and ignores failed reads', async () => {
    const { p, changes } = poll([
      async () => before,
      async () => Promise.reject(new Error('read')),
      async () => afterRemoval,
    ]);
    p.snapshotOf(before);
    await p.tick();
    await p.tick();
    expect(changes).toEqual([]);
    await p.tick();
    expect(changes).toEqual([afterRemoval]);
  });

  it("does not take the flow's own removal of OAuth accounts for a change", async () => {
    let release: (list: TradingAccount[]) => void = () => undefined;
    const { p, changes } = poll([
      () => new Promise((resolve) => (release = resolve)), // a read queued behind the removal
      async () => afterRemoval,
    ]);
    p.snapshotOf(before);
    const inFlight = p.tick();
    p.setBusy(true);
    await p.tick(); // nothing is read while the start runs
    p.snapshotOf(afterRemoval); // the removal is stored
    release(afterRemoval);
    await inFlight;
    p.setBusy(false);
    await p.tick();
    expect(changes).toEqual([]);
  });
});
