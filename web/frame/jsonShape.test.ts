import { describe, expect, it } from 'vitest';
import { isFilledString, isObject, isObjectLike } from './jsonShape';

describe('the guards for values from outside', () => {
  it.each([
    ['an object', { a: 1 }, true, true],
    ['an empty object', {}, true, true],
    ['an object without prototype', Object.create(null) as object, true, true],
    ['an array', [1, 2], false, true],
    ['null', null, false, false],
    ['undefined', undefined, false, false],
    ['a text', '{}', false, false],
    ['a number', 0, false, false],
    ['a boolean', true, false, false],
  ])('%s: JSON object %s, object-like %s', (_name, value, object, objectLike) => {
    expect(isObject(value)).toBe(object);
    expect(isObjectLike(value)).toBe(objectLike);
  });

  it.each([
    ['a text', 'key', true],
    ['a blank', ' ', true],
    ['the empty text', '', false],
    ['null', null, false],
    ['undefined', undefined, false],
    ['a number', 1, false],
    ['a boxed text', new String('key'), false],
  ])('%s is a filled text: %s', (_name, value, filled) => {
    expect(isFilledString(value)).toBe(filled);
  });
});
