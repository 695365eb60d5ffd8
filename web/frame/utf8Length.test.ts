import { describe, expect, it } from 'vitest';
import { utf8Length } from './utf8Length';

describe('utf8Length', () => {
  it.each([
    ['', 'empty'],
    ['plain ascii, with spaces', 'ascii'],
    ['é and ß', 'two-byte letters'],
    ['€ ₿ 漢字', 'three-byte characters'],
    ['📈 rising', 'a surrogate pair'],
    ['\ud83d lone high, then text', 'a lone high surrogate'],
    ['text ends high \ud83d', 'a high surrogate at the end'],
    ['\udc00 lone low', 'a lone low surrogate'],
    ['\ud83d\ud83d\udcc8', 'a high surrogate before a pair'],
  ])('counts %j as the encoder writes it (%s)', (text) => {
    expect(utf8Length(text)).toBe(new TextEncoder().encode(text).length);
  });
});
