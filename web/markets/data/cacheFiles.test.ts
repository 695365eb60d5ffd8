import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createMemoryFileService } from '../../frame';
import { QuotesFile, SymbolCatalogFile } from './cacheFiles';

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date('2026-01-05T00:00:00Z'));
});
afterEach(() => vi.useRealTimers());

const record = { success: true, symbols: [{ symbol: 'AAPL', name: 'Apple' }], fetched_at: '2026-01-04T12:00:00Z' };

describe('SymbolCatalogFile', () => {
  it.each([
    ['the type file', { 'assets_equity.json': JSON.stringify(record) }, 'equity', record],
    ['the older file for equity when the type file is missing', { 'assets.json': JSON.stringify(record) }, 'equity', record],
    ['no older file for crypto', { 'assets.json': JSON.stringify(record) }, 'crypto', null],
    [
      'not the older file when a damaged type file exists',
      { 'assets.json': JSON.stringify(record), 'assets_equity.json': '{"symbols":[' },
      'equity',
      null,
    ],
    ['nothing for a damaged file', { 'assets_crypto.json': 'garbage' }, 'crypto', null],
    ['nothing for a list', { 'assets_equity.json': '[1]' }, 'equity', null],
    ['nothing without files', {}, 'equity', null],
  ])('get reads %s', async (_, files: Record<string, string>, type, expected) => {
    const catalog = new SymbolCatalogFile(createMemoryFileService(files));
    expect(await catalog.get(type)).toEqual(expected);
  });

  it('saves compactly with a new time, replaces a damaged file, and never writes the older file', async () => {
    const files = createMemoryFileService({ 'assets_equity.json': 'garbage', 'assets.json': '{}' });
    const catalog = new SymbolCatalogFile(files);
    const saved = await catalog.save({ success: true, symbols: [{ symbol: 'MSFT' }] });
    expect(saved.fetched_at).toBe('2026-01-05T00:00:00.000Z');
    expect(files.files.get('assets_equity.json')).toBe(JSON.stringify(saved));
    expect(files.files.get('assets.json')).toBe('{}');
    await catalog.save({ success: true, symbols: [] }, 'other');
    expect(JSON.parse(files.files.get('assets_equity.json')!).symbols).toEqual([]);
    await catalog.clear();
    expect([files.files.get('assets_equity.json'), files.files.get('assets_crypto.json')]).toEqual(['{}', '{}']);
  });

  it.each([
    [null, false],
    [{ ...record, symbols: [] }, false],
    [{ ...record, symbols: 'x' }, false],
    [record, true],
    [{ ...record, fetched_at: '2026-01-03T23:59:59Z' }, false],
  ])('canUseCache(%j) is %j', (value, usable) => {
    expect(new SymbolCatalogFile(createMemoryFileService()).canUseCache(value)).toBe(usable);
  });
});

describe('QuotesFile', () => {
  it.each([
    ['a missing file', undefined, {}],
    ['an empty file', '', {}],
    ['invalid JSON', '{"AAPL":', {}],
    ['a list', '[1,2]', {}],
    [
      'the older whole-file form',
      JSON.stringify({ quotes: { AAPL: 1.5, MSFT: null }, fetched_at: 'T' }),
      {
        AAPL: { price: 1.5, change: null, change_percent: null, fetched_at: 'T' },
        MSFT: { price: null, change: null, change_percent: null, fetched_at: 'T' },
      },
    ],
    ['the map', JSON.stringify({ AAPL: { price: 1 } }), { AAPL: { price: 1 } }],
  ])('get reads %s', async (_, text, expected) => {
    const files = createMemoryFileService(text === undefined ? {} : { 'quotes.json': text });
    expect(await new QuotesFile(files).get()).toEqual(expected);
  });

  it('runs parallel merges one after another, so neither drops the other', async () => {
    const files = createMemoryFileService({ 'quotes.json': 'garbage' });
    const quotes = new QuotesFile(files);
    await Promise.all([
      quotes.merge({ AAPL: { price: 1, change: 0.1, change_percent: 1 } }),
      quotes.merge({ 'BTC/USD': { price: 2 } }),
    ]);
    const stored = JSON.parse(files.files.get('quotes.json')!);
    expect(stored).toEqual({
      AAPL: { price: 1, change: 0.1, change_percent: 1, fetched_at: '2026-01-05T00:00:00.000Z' },
      'BTC/USD': { price: 2, change: null, change_percent: null, fetched_at: '2026-01-05T00:00:00.000Z' },
    });
  });

  it('save keeps the prices of the whole file, and a failed write rejects', async () => {
    const files = createMemoryFileService({
      'quotes.json': JSON.stringify({ MSFT: { price: 3, change: 1, change_percent: 1, fetched_at: 'T' } }),
    });
    const quotes = new QuotesFile(files);
    expect(await quotes.save({ quotes: { AAPL: 1 } })).toEqual({
      quotes: { MSFT: 3, AAPL: 1 },
      fetched_at: '2026-01-05T00:00:00.000Z',
    });
    files.rename = async () => {
      throw new Error('disk full');
    };
    await expect(quotes.merge({ AAPL: { price: 2 } })).rejects.toThrow('disk full');
  });

  it.each([
    [{ quotes: {}, fetched_at: '2026-01-05T00:00:00Z' }, false],
    [{ fetched_at: '2026-01-05T00:00:00Z' }, false],
    [{ quotes: { A: 1 }, fetched_at: '2026-01-04T23:50:00Z' }, true],
    [{ quotes: { A: 1 }, fetched_at: '2026-01-04T23:49:59Z' }, false],
  ])('canUseCache(%j) is %j', (result, usable) => {
    expect(new QuotesFile(createMemoryFileService()).canUseCache(result)).toBe(usable);
  });
});
