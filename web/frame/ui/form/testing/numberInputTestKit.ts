// What tests of forms with number fields share: typing as a person does, and the message shown beside a field.

import { fireEvent } from '@testing-library/react';
import { expect } from 'vitest';
import { maxSignificantDigits } from '../numberText';

/** Types the text one character at a time, checking that the field keeps each step exactly as typed. */
export function typeKeyByKey(input: HTMLInputElement, text: string) {
  fireEvent.change(input, { target: { value: '' } });
  for (let end = 1; end <= text.length; end++) {
    fireEvent.change(input, { target: { value: text.slice(0, end) } });
    expect(input.value).toBe(text.slice(0, end));
  }
}

/** The text of the message row the field points to, or null when it shows none. */
export const messageOf = (input: HTMLElement) =>
  document.getElementById(input.getAttribute('aria-describedby') ?? '')?.textContent ?? null;

export const refusals = {
  comma: 'Use "." for decimals; a comma may only separate thousands, as in 1,234.50.',
  exponent: 'Write the number out in full, without an exponent.',
  notNumber: 'Not a number: use the digits 0-9 and "." for decimals.',
  digits: `Too many digits to send exactly: at most ${maxSignificantDigits} significant digits.`,
} as const;
