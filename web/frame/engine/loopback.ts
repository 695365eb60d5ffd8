// Which addresses belong to the local engine's machine.

const loopbackPattern = /^http:\/\/(?:127\.0\.0\.1|localhost)(?::\d+)?\//;

/** An address on 127.0.0.1 or localhost, with an optional port, followed by a path. */
export function isLoopbackAddress(address: string): boolean {
  return loopbackPattern.test(address);
}
