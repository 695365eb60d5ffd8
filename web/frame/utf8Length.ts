const nonAscii = /[^\x00-\x7f]/;

/**
 * Length of a text in UTF-8 bytes, as `TextEncoder` would write it (a lone surrogate becomes the three-byte
 * replacement character), counted without building the bytes.
 */
export function utf8Length(text: string): number {
  // Most texts measured here are plain ASCII, where each character is one byte; one native scan tells.
  if (!nonAscii.test(text)) return text.length;
  let bytes = 0;
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (code < 0x80) bytes += 1;
    else if (code < 0x800) bytes += 2;
    else if (code >= 0xd800 && code <= 0xdbff && i + 1 < text.length) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) {
        bytes += 4;
        i++;
      } else bytes += 3;
    } else bytes += 3;
  }
  return bytes;
}
