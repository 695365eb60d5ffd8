// Outside texts (names, service messages) as the interface shows them: without the bidirectional formatting
// characters that would make them read as something else, and cut to their box with the whole text as tooltip.

// Embeddings, overrides and isolates (U+202A–U+202E, U+2066–U+2069) and the marks (U+200E, U+200F, U+061C).
const bidiControls = /[\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/g;

/** The text without bidirectional formatting characters. */
export function withoutBidiControls(text: string): string {
  return text.replace(bidiControls, '');
}

export interface ClippedTextProps {
  text: unknown;
  className?: string;
}

/** One line of outside text, cut with an ellipsis when it runs out of its box; the whole text is its tooltip. */
export function ClippedText({ text, className }: ClippedTextProps) {
  const shown = typeof text === 'string' ? withoutBidiControls(text) : '';
  return (
    <span className={['block min-w-0 max-w-full truncate', className].filter(Boolean).join(' ')} title={shown || undefined}>
      {shown}
    </span>
  );
}
