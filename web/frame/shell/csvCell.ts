// One cell of an exported CSV file (closed trades, run logs).

const plainDecimal = /^[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?$/;
const needsQuotes = /["\n\r,]/;

/**
 * One cell. A text that a spreadsheet would read as a formula gets a leading apostrophe, unless it reads as a
 * plain number; then quoting when the text holds a quote, a comma or a line break.
 */
export function csvCell(value: unknown): string {
  if (value === undefined || value === null || value === '') return '';
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  let text = (typeof value === 'string' ? value : String(value)).trim();
  const lead = text.charCodeAt(0);
  // "=", "+", "-", "@"
  if ((lead === 61 || lead === 43 || lead === 45 || lead === 64) && !plainDecimal.test(text)) text = `'${text}`;
  return needsQuotes.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}
