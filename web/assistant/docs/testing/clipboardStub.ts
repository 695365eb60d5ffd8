import { afterEach, beforeEach, vi, type Mock } from 'vitest';

/**
 * Installs, around each test of the calling file, a clipboard whose `writeText` records the copied text;
 * the returned getter answers the current test's mock.
 */
export function stubClipboardPerTest(): () => Mock<(text: string) => Promise<void>> {
  let writeText = vi.fn(async (_text: string) => {});
  beforeEach(() => {
    writeText = vi.fn(async (_text: string) => {});
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
  });
  afterEach(() => {
    Reflect.deleteProperty(navigator, 'clipboard');
    Reflect.deleteProperty(document, 'execCommand');
  });
  return () => writeText;
}
