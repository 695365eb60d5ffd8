// Reading a number a person typed. The text is taken only in plain decimal notation, so what is sent is
// exactly what was typed: a comma only groups thousands ("1,234.50"), never marks decimals ("101,25" is
// refused, not read as 10125), exponents are refused ("1e3"), and nothing is rounded.

export interface NumberRules {
  /** Smallest value allowed (inclusive unless `aboveMin`). */
  min?: number;
  /** The value must be greater than `min`. */
  aboveMin?: boolean;
  max?: number;
  integer?: boolean;
  /** Most decimals kept; trailing zeros do not count ("1.50" has one). */
  maxDecimals?: number;
  /** The empty text is allowed and reads as no value. */
  optional?: boolean;
  /** Texts that replace the general ones, for a field whose refusal has its own words. */
  messages?: Partial<Record<NumberRefusal, string>>;
}

export type NumberRefusal = 'empty' | 'notNumber' | 'exponent' | 'comma' | 'digits' | 'range' | 'integer' | 'decimals';

export type NumberReading =
  { ok: true; value: number | null; decimals: number } | { ok: false; error: string; reason: NumberRefusal };

/** Most significant digits a double holds exactly; beyond them the value sent would differ from the text. */
export const maxSignificantDigits = 15;

// Arabic-Indic and Eastern Arabic-Indic digits are the same digits in another script: read as 0-9.
const otherDigits = /[\u0660-\u0669\u06F0-\u06F9]/g;
const toAsciiDigit = (digit: string) => String((digit.codePointAt(0) ?? 0) & 0x0f);

const plainNumber = /^(-)?(\d*)(?:\.(\d*))?$/;
const groupedInteger = /^\d{1,3}(?:,\d{3})+$/;
const exponentForm = /^[-+]?(\d+\.?\d*|\.\d+)e[-+]?\d+$/i;

const formatBound = (value: number) => value.toLocaleString('en-US', { maximumFractionDigits: 20 });

function rangeText(rules: NumberRules): string {
  const { min, max, aboveMin } = rules;
  if (min !== undefined && max !== undefined) {
    return aboveMin
      ? `Enter a number greater than ${formatBound(min)} and at most ${formatBound(max)}.`
      : `Enter a number from ${formatBound(min)} to ${formatBound(max)}.`;
  }
  if (min !== undefined) {
    if (aboveMin)
      return min === 0 ? 'Enter a number greater than zero.' : `Enter a number greater than ${formatBound(min)}.`;
    return min === 0 ? 'Enter a number of at least zero.' : `Enter a number of at least ${formatBound(min)}.`;
  }
  return `Enter a number of at most ${formatBound(max ?? 0)}.`;
}

/** The refusal of a comma that does not group thousands. */
export const commaRefusalText = 'Use "." for decimals; a comma may only separate thousands, as in 1,234.50.';

const generalTexts: Record<Exclude<NumberRefusal, 'range' | 'decimals'>, string> = {
  empty: 'Enter a number.',
  notNumber: 'Not a number: use the digits 0-9 and "." for decimals.',
  exponent: 'Write the number out in full, without an exponent.',
  comma: commaRefusalText,
  digits: `Too many digits to send exactly: at most ${maxSignificantDigits} significant digits.`,
  integer: 'Enter a whole number.',
};

function refuse(reason: NumberRefusal, rules: NumberRules): NumberReading {
  const own = rules.messages?.[reason];
  if (own) return { ok: false, error: own, reason };
  const error =
    reason === 'range'
      ? rangeText(rules)
      : reason === 'decimals'
        ? rules.maxDecimals === 0
          ? generalTexts.integer
          : `At most ${rules.maxDecimals ?? 0} decimals.`
        : generalTexts[reason];
  return { ok: false, error, reason };
}

/**
 * The text without the commas that group thousands of its whole part ("-1,234.50" gives "-1234.50"), or null
 * when a comma stands anywhere else ("101,25", "1,2,3", "1.234,5"): such a text is ambiguous, never a number.
 */
export function withoutThousandsCommas(text: string): string | null {
  if (!text.includes(',')) return text;
  const [whole, ...fractionParts] = text.split('.');
  const unsigned = (whole ?? '').replace(/^[-+]/, '');
  const fractionHasComma = fractionParts.some((part) => part.includes(','));
  if (fractionParts.length > 1 || fractionHasComma || !groupedInteger.test(unsigned)) return null;
  return text.replace(/,/g, '');
}

/** The number a typed text stands for under the field's rules, or the refusal to show beside the field. */
export function readNumberText(text: string, rules: NumberRules = {}): NumberReading {
  const trimmed = text.trim().replace(otherDigits, toAsciiDigit);
  if (trimmed === '') return rules.optional ? { ok: true, value: null, decimals: 0 } : refuse('empty', rules);
  const withoutGroups = withoutThousandsCommas(trimmed);
  if (withoutGroups === null) return refuse('comma', rules);
  const match = plainNumber.exec(withoutGroups);
  if (!match) return refuse(exponentForm.test(withoutGroups) ? 'exponent' : 'notNumber', rules);
  const [, sign = '', integerDigits = '', fractionDigits = ''] = match;
  if (integerDigits === '' && fractionDigits === '') return refuse('notNumber', rules);
  const decimals = fractionDigits.replace(/0+$/, '').length;
  const significant = `${integerDigits}${fractionDigits.slice(0, decimals)}`.replace(/^0+/, '').length;
  if (significant > maxSignificantDigits) return refuse('digits', rules);
  const magnitude = Number(`${integerDigits || '0'}.${fractionDigits || '0'}`);
  const value = sign === '-' && magnitude !== 0 ? -magnitude : magnitude;
  const { min, max, aboveMin } = rules;
  if (min !== undefined && (aboveMin ? !(value > min) : value < min)) return refuse('range', rules);
  if (max !== undefined && value > max) return refuse('range', rules);
  if (rules.integer && decimals > 0) return refuse('integer', rules);
  if (rules.maxDecimals !== undefined && decimals > rules.maxDecimals) return refuse('decimals', rules);
  return { ok: true, value, decimals };
}

/** The value of a text that reads under the rules, else null (for estimates drawn while typing). */
export function numberOrNull(text: string, rules: NumberRules = {}): number | null {
  const reading = readNumberText(text, rules);
  return reading.ok ? reading.value : null;
}
