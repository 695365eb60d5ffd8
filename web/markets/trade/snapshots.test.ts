import { beforeEach, describe, expect, it } from 'vitest';
import { accountSnapshotKey, beginSnapshotLoad, isNewestLoad, OrderSnapshotStore, tradeActionErrorText } from './snapshots';

describe('accountSnapshotKey', () => {
  it.each([
    ['no account', null, ''],
    ['not an object', 'acc', ''],
    ['an id', { id: 'a1', apiKey: 'PKSECRETKEY' }, 'acc:a1'],
    ['a blank id, OAuth with a link', { id: '  ', alpaca_auth: 'oauth', zv_oauth_link_id: 'L9' }, 'oauth:L9'],
    ['OAuth without a link and no key', { alpaca_auth: 'oauth' }, ''],
    ['none of the three', { name: 'x' }, ''],
  ])('%s', (_name, account, key) => {
    expect(accountSnapshotKey(account as never)).toBe(key);
  });

  it('keys a key-pair account by 16 hex digits of the key hash, never the key itself', () => {
    const key = accountSnapshotKey({ apiKey: 'PKABCDEF123456' });
    expect(key).toMatch(/^key:[0-9a-f]{16}$/);
    expect(key).not.toContain('PKABCDEF123456');
    // SHA-256("abc") begins ba7816bf8f01cfea
    expect(accountSnapshotKey({ apiKey: 'abc' })).toBe('key:ba7816bf8f01cfea');
    expect(accountSnapshotKey({ apiKey: 'PKABCDEF123456' })).toBe(key);
  });
});

describe('OrderSnapshotStore', () => {
  beforeEach(() => OrderSnapshotStore.setState({ openByAccount: {}, historyByPage: {} }));
  const store = () => OrderSnapshotStore.getState();

  it('stores open snapshots, empty lists for non-lists, and ignores an empty key', () => {
    store().setOpenSnapshot('', [{ id: '1' }], []);
    expect(store().openByAccount).toEqual({});
    store().setOpenSnapshot('acc:a', 'bad', null);
    expect(store().openByAccount['acc:a']).toMatchObject({ orders: [], positions: [] });
    expect(typeof store().openByAccount['acc:a']?.updatedAt).toBe('number');
  });

  it.each([
    ['page 0', 0, false],
    ['a negative page', -2, false],
    ['a page that is no number', Number.NaN, false],
    ['an infinite page', Infinity, false],
    ['page 1', 1, true],
    ['page 3', 3, true],
  ])('history: %s', (_name, page, stored) => {
    store().setHistoryPageSnapshot('acc:a', page, [{ id: 'o' }], 1, 0);
    const entry = store().historyByPage[`acc:a@${page}`];
    if (stored) expect(entry).toMatchObject({ orders: [{ id: 'o' }], hasNext: true, hasPrevious: false });
    else expect(Object.keys(store().historyByPage)).toEqual([]);
  });

  it.each([
    ['an order id drops only orders', { orderId: ' o1 ' }, ['o2'], ['AAPL', 'aapl']],
    ['a symbol drops positions of exactly that symbol', { symbol: 'AAPL' }, ['o1', 'o2'], ['aapl']],
    ['both', { symbol: 'aapl', orderId: 'o2' }, ['o1'], ['AAPL']],
    ['neither', { symbol: ' ', orderId: '' }, ['o1', 'o2'], ['AAPL', 'aapl']],
  ])('prune: %s', (_name, options, orderIds, symbols) => {
    store().setOpenSnapshot(
      'acc:a',
      [{ id: 'o1' }, { id: 'o2' }, { symbol: 'x' }],
      [{ symbol: 'AAPL' }, { symbol: 'aapl' }],
    );
    store().pruneOpenSnapshot('acc:a', options);
    const entry = store().openByAccount['acc:a']!;
    expect(entry.orders.filter((o) => o.id).map((o) => o.id)).toEqual(orderIds);
    expect(entry.positions.map((p) => p.symbol)).toEqual(symbols);
  });

  it('prune ignores an empty key and a key without a snapshot', () => {
    store().pruneOpenSnapshot('', { orderId: 'o1' });
    store().pruneOpenSnapshot('acc:none', { orderId: 'o1' });
    expect(store().openByAccount).toEqual({});
  });
});

describe('load sequence', () => {
  it('only the newest load of a key counts; other keys are independent', () => {
    const first = beginSnapshotLoad('k');
    const other = beginSnapshotLoad('j');
    const second = beginSnapshotLoad('k');
    expect(isNewestLoad('k', first)).toBe(false);
    expect(isNewestLoad('k', second)).toBe(true);
    expect(isNewestLoad('j', other)).toBe(true);
  });
});

describe('tradeActionErrorText', () => {
  it.each([
    ['nothing', undefined, 'F'],
    ['null', null, 'F'],
    ['an empty text', '   ', 'F'],
    ['a plain text', ' insufficient buying power ', 'insufficient buying power'],
    ['a number', 42, '42'],
    ['JSON with message and symbol', '{"message":"qty too large","symbol":"aapl"}', 'AAPL: qty too large'],
    ['JSON with only error', '{"error":"market closed"}', 'market closed'],
    ['JSON with a blank message falls to error', '{"message":" ","error":"halted"}', 'halted'],
    ['JSON without message', '{"code":40310000}', '{"code":40310000}'],
    ['a JSON list', '["x"]', '["x"]'],
    ['invalid JSON', '{not json', '{not json'],
    ['a technical text', 'Traceback (most recent call last): boom', 'F'],
    ['JSON whose message looks technical', '{"message":"Traceback (most recent call last)"}', 'F'],
  ])('%s', (_name, error, text) => {
    expect(tradeActionErrorText(error, 'F')).toBe(text);
  });

  it('defaults its fallback to "Trade action failed."', () => {
    expect(tradeActionErrorText('')).toBe('Trade action failed.');
  });
});
