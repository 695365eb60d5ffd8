// The terminal's bytes on the shell bridge: typed text goes out as the base64 of its UTF-8 bytes, output comes
// in as base64 and is handed to the emulator as bytes, which decodes UTF-8 itself (so a character split
// between two events is joined there).

import { bytesToBase64 } from '../../frame';

const utf8 = new TextEncoder();

/** Standard base64 of the text's UTF-8 bytes (the bytes go through in slices, so long pastes do not overflow). */
export function encodeTerminalInput(text: string): string {
  return bytesToBase64(utf8.encode(text));
}

/** The most bytes a base64 text decodes to: padding and white space only make it fewer. */
export function decodedLengthBound(dataB64: string): number {
  return Math.floor((dataB64.length * 3) / 4);
}

type Base64Decoding = Uint8Array & { setFromBase64?(text: string): { read: number; written: number } };

// Where the engine has it, the typed array's own decoder writes in place without a string in between.
const decodesInPlace =
  typeof (Uint8Array.prototype as Base64Decoding).setFromBase64 === 'function'
    ? (dataB64: string, target: Uint8Array): number => (target as Base64Decoding).setFromBase64!(dataB64).written
    : null;

function decodeThroughBinaryText(dataB64: string, target: Uint8Array): number {
  const binary = atob(dataB64);
  for (let i = 0; i < binary.length; i++) target[i] = binary.charCodeAt(i);
  return binary.length;
}

/**
 * Decodes base64 output into `target` from `offset` on (room for `decodedLengthBound` bytes is the caller's
 * to give) and answers how many bytes it wrote; text that is not base64 throws.
 */
export function decodeTerminalOutputInto(dataB64: string, target: Uint8Array, offset: number): number {
  const into = target.subarray(offset);
  return (decodesInPlace ?? decodeThroughBinaryText)(dataB64, into);
}

/** The bytes of base64 output, one array element per byte. */
export function decodeTerminalOutput(dataB64: string): Uint8Array {
  const bytes = new Uint8Array(decodedLengthBound(dataB64));
  return bytes.subarray(0, decodeTerminalOutputInto(dataB64, bytes, 0));
}

const esc = '\x1b';

/** The grey line that ends a session's output; the code is left out when none is known. */
export function terminalExitLine(code: number | null | undefined): string {
  const withCode = code === null || code === undefined ? '' : ` with code ${code}`;
  return `\r\n${esc}[90m[Shell exited${withCode}]${esc}[0m\r\n`;
}

/** The red line of a start-up that failed. */
export function terminalErrorLine(message: string): string {
  return `\r\n${esc}[31m${message}${esc}[0m\r\n`;
}
