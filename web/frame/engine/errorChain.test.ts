import { describe, expect, it } from 'vitest';
import { errorChainText, isRefusedConnection } from './errorChain';
import { isLoopbackAddress } from './loopback';

describe('errorChainText', () => {
  it('walks the causes of errors and ends at an object', () => {
    const inner = { code: 'ECONNREFUSED', port: 1 };
    const outer = new Error('request failed', { cause: new Error('connect failed', { cause: inner }) });
    const parts = errorChainText(outer).split('\n---\n');
    expect(parts).toHaveLength(3);
    expect(parts[0]).toMatch(/^request failed\n.*request failed/s);
    expect(parts[1]).toMatch(/^connect failed\n/);
    expect(parts[2]).toBe(JSON.stringify(inner, null, 2));
  });

  it('stops after ten levels and at a missing cause', () => {
    let error: unknown = 'root';
    for (let i = 0; i < 12; i += 1) error = Object.assign(new Error(`level ${i}`), { stack: undefined, cause: error });
    expect(errorChainText(error).split('\n---\n')).toEqual([11, 10, 9, 8, 7, 6, 5, 4, 3, 2].map((n) => `level ${n}`));
    expect(errorChainText(undefined)).toBe('');
    expect(errorChainText(42)).toBe('42');
  });

  it('writes an object that cannot be serialised by its text form', () => {
    const circular: Record<string, unknown> = {};
    circular.self = circular;
    expect(errorChainText(circular)).toBe('[object Object]');
  });
});

const refusal = () => new Error('connect ECONNREFUSED 127.0.0.1:1');

describe('isRefusedConnection', () => {
  it.each([
    ['Connection refused (os error 111)', true],
    ['No connection could be made because the target machine actively refused it.', true],
    ['os error 10061', true],
    ['connect ECONNREFUSED 127.0.0.1:60923', true],
    ['tcp connect error: peer refused us', true],
    ['tcp connect error: timed out', false],
    ['Failed to fetch', false],
    ['request refused by policy', false],
    ['order 10061 was rejected', false],
    ['WSAECONNREFUSED', true],
    ['Connection reset by peer (os error 104); connection refused earlier', false],
  ])('%s -> %s', (text, expected) => {
    expect(isRefusedConnection(new Error(text))).toBe(expected);
  });

  it('looks at every level of the chain', () => {
    expect(isRefusedConnection(new Error('send failed', { cause: { kind: 'ECONNREFUSED' } }))).toBe(true);
  });

  it('decides by the first kind it finds and never reads stacks', () => {
    const stacked = Object.assign(new Error('bad gateway'), { stack: 'Error: connection refused\n at x (a.js:10061:1)' });
    expect(isRefusedConnection(stacked)).toBe(false);
    expect(isRefusedConnection(new Error('x', { cause: { code: 'ECONNREFUSED' } }))).toBe(true);
    expect(isRefusedConnection(Object.assign(new Error('x'), { code: 'ETIMEDOUT', cause: refusal() }))).toBe(false);
    expect(isRefusedConnection('send failed\n  Caused by: Connection refused (os error 111)')).toBe(true);
    expect(isRefusedConnection(new DOMException('The operation was aborted.', 'AbortError'))).toBe(false);
  });
});

describe('isLoopbackAddress', () => {
  it.each([
    ['http://127.0.0.1:60923/quotes', true],
    ['http://127.0.0.1/', true],
    ['http://localhost:8000/openapi.json', true],
    ['http://localhost/x?y=1', true],
    ['http://127.0.0.1:60923', false],
    ['http://localhost', false],
    ['http://127.0.0.1:port/x', false],
    ['https://127.0.0.1:60923/quotes', false],
    ['http://localhost.example.com/x', false],
    ['http://127.0.0.10:1/x', false],
    ['ws://127.0.0.1:60923/ws/run', false],
    ['/backend_port.json', false],
  ])('%s -> %s', (address, expected) => {
    expect(isLoopbackAddress(address)).toBe(expected);
  });
});
