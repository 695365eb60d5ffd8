import { afterEach, describe, expect, it } from 'vitest';
import {
  consoleErrorText,
  holdLatestSecret,
  holdSecret,
  redactAndTruncate,
  redactSecrets,
  registerSecretSource,
  scrubText,
  withSecretsHeld,
  withoutSecret,
} from './redaction';

const R = '[REDACTED]';
const MARK = '\u2026[truncated]';

/** A value nested `levels` objects deep below the top: {d:{d:...{d: value}}}. */
function nested(levels: number, value: unknown): unknown {
  let out = value;
  for (let i = 0; i < levels; i++) out = { d: out };
  return out;
}

function leaf(value: unknown, levels: number): unknown {
  let out = value;
  for (let i = 0; i < levels; i++) out = (out as { d: unknown }).d;
  return out;
}

describe('redactSecrets keys', () => {
  it.each([
    ['Authorization', true],
    ['TOKEN', true],
    ['new_password', true],
    ['apiKey', true],
    ['api-key', true],
    ['API_SECRET', true],
    ['client_secret', true],
    ['refresh_token', true],
    ['sessionToken', true],
    ['Set-Cookie', true],
    ['zv_assistant_key', true],
    ['oauth_token', true],
    ['secret_key', true],
    ['old-password', true],
    ['APCA-API-KEY-ID', true],
    ['APCA-API-SECRET-KEY', true],
    ['X-Api-Key', true],
    ['x.access.token', true],
    ['ssh_private_key', true],
    ['Proxy-Authorization', true],
    ['db password', true],
    ['tokens', false],
    ['keyboard', false],
    ['token_type', false],
    ['secretary', false],
    ['message', false],
    ['key', false],
  ])('%s redacted: %s', (key, redacted) => {
    const out = redactSecrets({ [key]: 'value-123', keep: 1 }) as Record<string, unknown>;
    expect(out[key]).toBe(redacted ? R : 'value-123');
    expect(out.keep).toBe(1);
  });

  it('redacts at any depth up to the limit, keeps key order and copies', () => {
    const input = { a: 1, list: [{ password: 'p' }, 'x'], deep: nested(11, { Authorization: 'abc' }) };
    const out = redactSecrets(input) as typeof input;
    expect(Object.keys(out)).toEqual(['a', 'list', 'deep']);
    expect(out.list).toEqual([{ password: R }, 'x']);
    expect(leaf(out.deep, 11)).toEqual({ Authorization: R });
    expect(out).not.toBe(input);
    expect(input.list[0]).toEqual({ password: 'p' });
  });

  it('replaces whatever lies more than 12 levels below the top', () => {
    expect(leaf(redactSecrets(nested(12, 5)), 12)).toBe(5);
    expect(leaf(redactSecrets(nested(13, 5)), 13)).toBe('[max depth]');
    expect(leaf(redactSecrets(nested(13, { token: 'x' })), 13)).toBe('[max depth]');
    expect(redactSecrets('anything', 13)).toBe('[max depth]');
  });

  it('drops an own toJSON, which would serialise the original in place of the copy', () => {
    const input = { password: 'p', note: 'n', toJSON: () => ({ password: 'p' }) };
    const out = redactSecrets(input);
    expect(out).toEqual({ password: R, note: 'n' });
    expect(JSON.stringify(out)).toBe(`{"password":"${R}","note":"n"}`);
    expect(JSON.stringify(redactSecrets({ inner: input }))).not.toContain('"p"');
  });

  it('returns other values unchanged and survives cycles', () => {
    expect(redactSecrets(null)).toBeNull();
    expect(redactSecrets(undefined)).toBeUndefined();
    expect(redactSecrets(false)).toBe(false);
    const cyclic: Record<string, unknown> = { a: 1 };
    cyclic.self = cyclic;
    expect(() => redactSecrets(cyclic)).not.toThrow();
  });
});

describe('scrubbing texts', () => {
  let unregister: (() => void) | undefined;
  afterEach(() => unregister?.());

  it.each([
    ['Authorization: Bearer eyJhbGciOi.abc-def', `Authorization: Bearer ${R}`],
    ['"bearer   xyz123", next', `"Bearer ${R}", next`],
    ['no credentials here', 'no credentials here'],
    ['Authorization: Basic dXNlcjpwYXNz', `Authorization: Basic ${R}`],
    ['basic dXNlcjpwYXNz, then', `Basic ${R}, then`],
    ['APCA-API-KEY-ID: PKABCDEF12 sent', `APCA-API-KEY-ID: ${R} sent`],
    ['headers APCA-API-SECRET-KEY=sk_live_1&x=1', `headers APCA-API-SECRET-KEY=${R}&x=1`],
    ['/cb?code=1&access_token=abc.def&state=s', `/cb?code=1&access_token=${R}&state=s`],
    ['X-Api-Key = "k 1"; next', `X-Api-Key = "${R}"; next`],
    ['cut JSON {"password":"hunter2","ok":tr', `cut JSON {"password":"${R}","ok":tr`],
    ["{'client_secret': 'cs-1'}", `{'client_secret': '${R}'}`],
    ['text cut inside "refresh_token":"abcd', `text cut inside "refresh_token":"${R}`],
    ['token_type=bearer; keyboard=qwerty', 'token_type=bearer; keyboard=qwerty'],
  ])('%s', (text, expected) => {
    expect(scrubText(text)).toBe(expected);
  });

  it('removes the secret values the interface holds, in texts at any place', () => {
    unregister = registerSecretSource(() => ['PKHELD123456', 'abc']);
    expect(scrubText('key PKHELD123456 failed (abc)')).toBe(`key ${R} failed (abc)`);
    const body = redactSecrets({ msg: 'invalid key PKHELD123456', list: ['PKHELD123456'] });
    expect(body).toEqual({ msg: `invalid key ${R}`, list: [R] });
    expect(redactAndTruncate('x'.repeat(10) + 'PKHELD123456')).toBe('x'.repeat(10) + R);
  });
});

describe('secrets held for a call', () => {
  it('are scrubbed while held, counted across overlapping calls, and released after', async () => {
    const first = holdSecret('call-token-1');
    const second = holdSecret('call-token-1');
    expect(scrubText('x call-token-1')).toBe(`x ${R}`);
    first();
    first();
    expect(scrubText('x call-token-1')).toBe(`x ${R}`);
    second();
    expect(scrubText('x call-token-1')).toBe('x call-token-1');

    const seen = await withSecretsHeld(['held-during-call', undefined, ''], async () => scrubText('held-during-call'));
    expect(seen).toBe(R);
    expect(scrubText('held-during-call')).toBe('held-during-call');
    await expect(
      withSecretsHeld(['held-then-failed'], () => Promise.reject(new Error('held-then-failed'))),
    ).rejects.toThrow();
    expect(scrubText('held-then-failed')).toBe('held-then-failed');
  });

  it.each([
    ['every place of the value', 'sk-one x sk-one', 'sk-one', `${R} x ${R}`],
    ['nothing when absent', 'no key here', 'sk-one', 'no key here'],
    ['nothing for a value too short to tell from words', 'a key k', 'k', 'a key k'],
    ['nothing for an empty value', 'text', '', 'text'],
  ])('one value taken out of a text: %s', (_, text, secret, expected) => {
    expect(withoutSecret(text, secret)).toBe(expected);
  });

  it('keep the newest secret of each slot', () => {
    holdLatestSecret('link:a', 'token-a-one');
    holdLatestSecret('link:b', 'token-b-one');
    holdLatestSecret('link:a', 'token-a-two');
    expect(scrubText('token-a-one token-a-two token-b-one')).toBe(`token-a-one ${R} ${R}`);
    holdLatestSecret('link:a', '');
    holdLatestSecret('link:b', '');
    expect(scrubText('token-a-two token-b-one')).toBe('token-a-two token-b-one');
  });
});

describe('a held secret in the forms texts carry it', () => {
  const secret = "p@ss word/+!'(1)~";
  it.each([
    ['as it is', secret],
    ['URL-encoded', encodeURIComponent(secret)],
    ['URL-encoded, spaces as "+"', encodeURIComponent(secret).replace(/%20/g, '+')],
    ['form-encoded', new URLSearchParams({ v: secret }).toString().slice(2)],
    ['escaped in JSON', JSON.stringify(secret).slice(1, -1)],
  ])('%s', async (_, form) => {
    const seen = await withSecretsHeld([secret], async () => scrubText(`answer: <${form}>`));
    expect(seen).toBe(`answer: <${R}>`);
  });

  it('console texts carry the message only, scrubbed', async () => {
    const seen = await withSecretsHeld(['held-console-1'], async () => [
      consoleErrorText(new Error('refused held-console-1')),
      consoleErrorText('text held-console-1'),
      consoleErrorText({ error: 'answer held-console-1', apiKey: 'other' }),
      consoleErrorText({ apiKey: 'other-key-1' }),
    ]);
    expect(seen).toEqual([`refused ${R}`, `text ${R}`, `answer ${R}`, '[object Object]']);
  });
});

describe('redactAndTruncate', () => {
  const long = 'a'.repeat(5000);

  it.each([
    ['null', null, null],
    ['undefined', undefined, undefined],
    ['short text', 'oops', 'oops'],
    ['long text', long, 'a'.repeat(4096) + MARK],
    ['text of exactly the limit', 'b'.repeat(4096), 'b'.repeat(4096)],
    ['JSON-looking text that does not parse', '{not json}', '{not json}'],
    ['JSON object text', ' {"token":"t","ok":1} ', { token: R, ok: 1 }],
    ['JSON list text', '[{"secret":"s"}]', [{ secret: R }]],
    ['small object', { error: 'bad', api_key: 'k' }, { error: 'bad', api_key: R }],
    ['number', 42, 42],
  ])('%s', (_, input, expected) => {
    expect(redactAndTruncate(input)).toEqual(expected);
  });

  it('keeps a long JSON text whole as a value', () => {
    const text = JSON.stringify({ items: Array.from({ length: 1000 }, (_, i) => ({ i, password: 'p' })) });
    const out = redactAndTruncate(text) as { items: { i: number; password: string }[] };
    expect(out.items).toHaveLength(1000);
    expect(out.items[999]).toEqual({ i: 999, password: R });
  });

  it('cuts the JSON text of a large object', () => {
    const out = redactAndTruncate({ blob: 'z'.repeat(6000), password: 'p' });
    expect(typeof out).toBe('string');
    expect(out).toBe(JSON.stringify({ blob: 'z'.repeat(6000), password: R }).slice(0, 4096) + MARK);
  });

  it('gives the plain text form of a value that cannot be serialised', () => {
    expect(redactAndTruncate(10n)).toBe('10');
  });
});
