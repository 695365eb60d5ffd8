import { describe, expect, it } from 'vitest';
import { classifyResponse, detailToText, readResponseBody, urlPathAndQuery } from './responses';

describe('classifyResponse', () => {
  const validation = { detail: [{ msg: 'field required' }, { msg: 'not a number' }] };
  it.each([
    ['500 with an empty body', false, 500, '', '', true, 'HTTP 500', ''],
    ['404 with error', false, 404, { error: 'No such ticker' }, '', true, 'No such ticker', { error: 'No such ticker' }],
    ['400 with message', false, 400, { message: 'Bad input' }, '', true, 'Bad input', { message: 'Bad input' }],
    ['400 with empty error falls to message', false, 400, { error: '', message: 'M' }, '', true, 'M', undefined],
    ['422 with a validation list', false, 422, validation, '', true, 'field required; not a number', validation],
    ['401 with a text detail', false, 401, { detail: 'Not authenticated' }, '', true, 'Not authenticated', undefined],
    ['502 with a plain text', false, 502, '  Bad gateway \n', '  Bad gateway \n', true, 'Bad gateway', undefined],
    ['503 with JSON without known keys', false, 503, { x: 1 }, '{"x":1}', true, '{"x":1}', undefined],
    ['404 with a list', false, 404, [1], '[1]', true, '[1]', [1]],
    ['200 plain data', true, 200, { symbols: [] }, '', false, '', { symbols: [] }],
    ['204 empty', true, 204, '', '', false, '', ''],
    ['200 success false with error', true, 200, { success: false, error: 'Denied' }, '', true, 'Denied', undefined],
    ['200 success false with message', true, 200, { success: false, message: 'M' }, '', true, 'M', undefined],
    ['200 success false bare', true, 200, { success: false }, '', true, 'Request failed', undefined],
    ['200 ok false', true, 200, { ok: false, message: 'ignored' }, '', true, 'Request failed', undefined],
    ['200 ok false with error', true, 200, { ok: false, error: 'E' }, '', true, 'E', undefined],
    ['200 error text kept untrimmed', true, 200, { error: ' spaced ' }, '', true, ' spaced ', undefined],
    ['200 error of blanks only', true, 200, { error: '   ' }, '', false, '', undefined],
    ['200 detail alone', true, 200, { detail: 'Half done' }, '', true, 'Half done', undefined],
    ['200 success true with detail', true, 200, { success: true, detail: 'info' }, '', false, '', undefined],
    ['200 detail null', true, 200, { detail: null }, '', false, '', undefined],
    ['200 text answer', true, 200, 'plain', 'plain', false, '', 'plain'],
  ])('%s', (_, ok, status, data, text, failed, message, body) => {
    const verdict = classifyResponse(ok as boolean, status as number, data, text as string);
    expect(verdict.failed).toBe(failed);
    expect(verdict.message).toBe(message);
    expect(verdict.body).toEqual(body === undefined ? data : body);
  });

  it('falls back to the text as body when a failed answer has no data', () => {
    expect(classifyResponse(false, 500, null, 'boom')).toEqual({ failed: true, message: 'boom', body: 'boom' });
  });
});

describe('detailToText', () => {
  it.each([
    ['text', 'x', 'x'],
    ['list of msg items and others', [{ msg: 'a' }, 'b', { other: 1 }, 3], 'a; b; [object Object]; 3'],
    ['object', { a: [1] }, '{"a":[1]}'],
    ['number', 7, '7'],
    ['null', null, 'Request failed'],
    ['undefined', undefined, 'Request failed'],
  ])('%s', (_, detail, expected) => {
    expect(detailToText(detail)).toBe(expected);
  });
});

describe('readResponseBody', () => {
  it.each([
    ['blank', ' \n', null, ''],
    ['JSON', '{"a":1}', { a: 1 }, '{"a":1}'],
    ['not JSON', 'Gateway down', null, 'Gateway down'],
  ])('%s', async (_, body, data, text) => {
    expect(await readResponseBody(new Response(body))).toEqual({ data, text });
  });
});

describe('urlPathAndQuery', () => {
  it.each([
    ['https://api.example.test/api/v1/misc/fundamentals?ticker=A%20B', '/api/v1/misc/fundamentals?ticker=A%20B'],
    ['http://127.0.0.1:8000/quotes', '/quotes'],
    ['/relative/path?x=1', '/relative/path?x=1'],
    ['not a url', 'not a url'],
  ])('%s', (url, expected) => {
    expect(urlPathAndQuery(url)).toBe(expected);
  });
});
