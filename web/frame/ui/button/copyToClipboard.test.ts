// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { copyToClipboard } from './copyToClipboard';

function stubClipboard(writeText: (text: string) => Promise<void>) {
  Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
}

afterEach(() => {
  vi.restoreAllMocks();
  Reflect.deleteProperty(navigator, 'clipboard');
  Reflect.deleteProperty(document, 'execCommand');
});

describe('copyToClipboard', () => {
  it('answers true when the clipboard takes the text', async () => {
    const writeText = vi.fn(async () => {});
    stubClipboard(writeText);
    expect(await copyToClipboard('AAPL')).toBe(true);
    expect(writeText).toHaveBeenCalledWith('AAPL');
  });

  it.each([
    ['the copy command did nothing', () => false, true],
    [
      'the copy command threw',
      () => {
        throw new Error('denied');
      },
      false,
    ],
  ])('falls back to the copy command: %s', async (_, execCommand, answer) => {
    stubClipboard(async () => {
      throw new Error('not allowed');
    });
    let copied = '';
    document.execCommand = vi.fn(() => {
      copied = (document.activeElement as HTMLTextAreaElement | null)?.value ?? '';
      const field = document.querySelector('textarea');
      copied = field?.value ?? copied;
      return execCommand();
    }) as typeof document.execCommand;
    expect(await copyToClipboard('MSFT')).toBe(answer);
    expect(copied).toBe('MSFT');
    expect(document.querySelector('textarea')).toBeNull();
  });
});
