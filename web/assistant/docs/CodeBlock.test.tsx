import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { refractor } from 'refractor/core';
import { CodeBlock, codeBlockText, copiedStateMs } from './CodeBlock';
import { stubClipboardPerTest } from './testing/clipboardStub';

const writeText = stubClipboardPerTest();

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const codeElement = (container: HTMLElement) => container.querySelector('code') as HTMLElement;

async function pressCopy() {
  await act(async () => {
    fireEvent.click(screen.getByRole('button'));
  });
}

describe('codeBlockText', () => {
  it.each([
    ['a string', 'x = 1\n', 'x = 1\n'],
    ['a list of strings', ['a = ', '1'], 'a = 1'],
    ['no children', undefined, ''],
    ['a number', 42, '42'],
  ])('%s', (_, children, text) => {
    expect(codeBlockText(children)).toBe(text);
  });
});

describe('CodeBlock', () => {
  it('highlights Python with class names only and copies exactly what it shows', async () => {
    const code = '# note\ndef f(x):\n    return "a" + 1\n';
    const { container } = render(<CodeBlock>{code}</CodeBlock>);
    const shown = codeElement(container);
    expect(shown.className).toContain('language-python');
    expect(shown.textContent).toBe(code);
    expect(container.querySelector('.token.keyword')?.textContent).toBe('def');
    expect(container.querySelector('.token.comment')?.textContent).toBe('# note');
    expect(container.querySelector('[style*="color"]')).toBeNull();
    await pressCopy();
    expect(writeText()).toHaveBeenCalledWith(shown.textContent);
  });

  it('highlights under the alias "py"', () => {
    const { container } = render(<CodeBlock language="py">{'import os'}</CodeBlock>);
    expect(container.querySelector('.token.keyword')?.textContent).toBe('import');
  });

  it('shows another language as plain text with its language class', () => {
    const { container } = render(<CodeBlock language="bash">{'echo "hi" # x'}</CodeBlock>);
    expect(codeElement(container).className).toBe('language-bash');
    expect(codeElement(container).textContent).toBe('echo "hi" # x');
    expect(container.querySelector('.token')).toBeNull();
  });

  it('registers Python only, with its alias "py"', () => {
    // The core always knows plain text under these names; everything else must be Python.
    const plainText = ['plain', 'plaintext', 'text', 'txt'];
    expect(
      refractor
        .listLanguages()
        .filter((name) => !plainText.includes(name))
        .sort(),
    ).toEqual(['py', 'python']);
    const { container } = render(<CodeBlock language="javascript">{'const x = 1;'}</CodeBlock>);
    expect(container.querySelector('.token')).toBeNull();
  });

  it('joins a list of strings and copies an empty text when given no children', async () => {
    const { container, unmount } = render(<CodeBlock>{['a = ', '1']}</CodeBlock>);
    expect(codeElement(container).textContent).toBe('a = 1');
    unmount();
    render(<CodeBlock />);
    await pressCopy();
    expect(writeText()).toHaveBeenCalledWith('');
  });

  it('shows the copied state for 2000 ms after each successful copy', async () => {
    vi.useFakeTimers();
    render(<CodeBlock>{'x = 1'}</CodeBlock>);
    const button = screen.getByRole('button');
    expect(button.getAttribute('aria-label')).toBe('Copy code to clipboard');
    expect(button.title).toBe('Copy');
    await pressCopy();
    expect(button.getAttribute('aria-label')).toBe('Copied');
    expect(button.title).toBe('Copied');
    act(() => vi.advanceTimersByTime(copiedStateMs - 500));
    await pressCopy();
    act(() => vi.advanceTimersByTime(copiedStateMs - 1));
    expect(button.getAttribute('aria-label')).toBe('Copied');
    act(() => vi.advanceTimersByTime(1));
    expect(button.getAttribute('aria-label')).toBe('Copy code to clipboard');
    expect(button.title).toBe('Copy');
  });

  it('stays in its normal state when the copy fails', async () => {
    writeText().mockRejectedValue(new Error('denied'));
    document.execCommand = vi.fn(() => {
      throw new Error('denied');
    });
    render(<CodeBlock>{'x = 1'}</CodeBlock>);
    await pressCopy();
    expect(screen.getByRole('button').getAttribute('aria-label')).toBe('Copy code to clipboard');
  });
});
