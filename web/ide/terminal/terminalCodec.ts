// The terminal's bytes on the shell bridge: typed text goes out as the base64 of its UTF-8 bytes, output comes
// in as base64 and is handed to the emulator as bytes, which decodes UTF-8 itself (so a character split
// between two events is joined there).

import { base64ToBytes, bytesToBase64 } from '../../frame';

const utf8 = new TextEncoder();

/** Standard base64 of the text's UTF-8 bytes (the bytes go through in slices, so long pastes do not overflow). */
export function encodeTerminalInput(text: string): string {
  return bytesToBase64(utf8.encode(text));
}

/** The bytes of base64 output, one array element per byte. */
export function decodeTerminalOutput(dataB64: string): Uint8Array {
  return base64ToBytes(dataB64);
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
