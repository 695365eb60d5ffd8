// The money and date texts of the trading views, produced in one place. The views read values of their own
// shapes (missing, numeric texts, broker records) and decide what stands for "nothing"; what a number looks
// like as money or a moment as a date is decided here. The rules differ on purpose where the views show them
// differently (grouping, the sign of zero, the date's style), so each text has its own function.

// Building an Intl formatter costs more than formatting with it, and a table formats thousands of values.
const twoDecimals = new Intl.NumberFormat('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 });
const usdDigits = new Intl.NumberFormat('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 4 });
const currencyFormats = new Map<string, Intl.NumberFormat | null>();
let shortMonthDateTime: Intl.DateTimeFormat | undefined;
let shortDateMediumTime: Intl.DateTimeFormat | undefined;

/** The en-US form with grouping and exactly 2 decimals: 1234.5 gives "1,234.50". */
export const twoDecimalText = (n: number): string => twoDecimals.format(n);

/** "$" and the en-US form with 2 to 4 decimals: 1234.5 gives "$1,234.50", 0.12345 gives "$0.1235". */
export const usdText = (n: number): string => `$${usdDigits.format(n)}`;

/** "+$" or "-$" and the absolute value with grouping and exactly 2 decimals; zero is "$0.00". */
export function signedUsdText(n: number): string {
  const digits = twoDecimalText(Math.abs(n));
  if (n > 0) return `+$${digits}`;
  if (n < 0) return `-$${digits}`;
  return '$0.00';
}

/** "+" from zero up, else "-", then "$" and the absolute value with 2 decimals and no grouping: "+$0.00". */
export function signedDollarsText(n: number): string {
  return `${n >= 0 ? '+' : '-'}$${Math.abs(n).toFixed(2)}`;
}

function currencyFormat(currency: string): Intl.NumberFormat | null {
  if (!currencyFormats.has(currency)) {
    let format: Intl.NumberFormat | null;
    try {
      format = new Intl.NumberFormat('en-US', {
        style: 'currency',
        currency,
        minimumFractionDigits: 2,
        maximumFractionDigits: 2,
      });
    } catch {
      format = null;
    }
    currencyFormats.set(currency, format);
  }
  return currencyFormats.get(currency) ?? null;
}

/**
 * The en-US currency form of the code with exactly 2 decimals ($1,234.56, €1,234.56, CA$1,234.56); for a code
 * the formatter refuses, "$" and the value with 2 decimals and no grouping.
 */
export function currencyText(n: number, currency = 'USD'): string {
  return currencyFormat(currency)?.format(n) ?? `$${n.toFixed(2)}`;
}

/** `currencyText` of the absolute value, "+" before values above zero and "-" before those below. */
export function signedCurrencyText(n: number, currency = 'USD'): string {
  const sign = n > 0 ? '+' : n < 0 ? '-' : '';
  return sign + currencyText(Math.abs(n), currency);
}

/** The symbol, a blank and the amount with grouping and exactly 2 decimals: "$ 1,234.56", "SEK 1,234.56". */
export const symbolAmountText = (symbol: string, n: number): string => `${symbol} ${twoDecimalText(n)}`;

/** Short month, day, two-digit hour and minute in the user's locale (in en-US: "Dec 14, 09:05 PM"). */
export function shortMonthDateTimeText(date: Date): string {
  shortMonthDateTime ??= new Intl.DateTimeFormat(undefined, {
    month: 'short',
    day: 'numeric',
    hour: '2-digit',
    minute: '2-digit',
  });
  return shortMonthDateTime.format(date);
}

/** The user's locale with the short date style and the medium time style; throws for an invalid date. */
export function shortDateMediumTimeText(date: Date): string {
  shortDateMediumTime ??= new Intl.DateTimeFormat(undefined, { dateStyle: 'short', timeStyle: 'medium' });
  return shortDateMediumTime.format(date);
}
