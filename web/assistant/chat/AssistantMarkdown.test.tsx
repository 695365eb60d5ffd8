import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AssistantMarkdown, fenceLanguage, isLocalImageUrl } from './AssistantMarkdown';

const openExternalUrl = vi.hoisted(() => vi.fn(async () => undefined));
vi.mock('../../frame', async (original) => ({ ...(await original<typeof import('../../frame')>()), openExternalUrl }));

afterEach(() => {
  cleanup();
  openExternalUrl.mockClear();
});

function renderMarkdown(text: string, variant?: 'default' | 'reasoning') {
  return render(<AssistantMarkdown variant={variant}>{text}</AssistantMarkdown>).container;
}

describe('fenceLanguage', () => {
  it.each([
    [undefined, null],
    ['', null],
    ['language-json', ''],
    ['language-JSON', ''],
    ['language-py', 'python'],
    ['language-Text', 'python'],
    ['language-python', 'python'],
    ['language-TypeScript', 'typescript'],
    ['hljs language-bash', 'bash'],
  ])('%s gives %s', (className, language) => {
    expect(fenceLanguage(className)).toBe(language);
  });
});

describe('AssistantMarkdown', () => {
  it('shows py and text fences as Python code blocks with Copy, without their last line feed', () => {
    const container = renderMarkdown('Run:\n\n```py\nx = 1\n```\n\n```text\nplain words\n```\n');
    const codes = [...container.querySelectorAll('pre code')];
    expect(codes.map((code) => code.className)).toEqual(['language-python', 'language-python']);
    expect(codes.map((code) => code.textContent)).toEqual(['x = 1', 'plain words']);
    expect(screen.getAllByRole('button', { name: 'Copy code to clipboard' })).toHaveLength(2);
    // The block adds no wrapper of its own around the code block's own.
    expect(container.querySelectorAll('pre pre')).toHaveLength(0);
  });

  it('keeps another language and shows it unhighlighted', () => {
    const container = renderMarkdown('```bash\nls -l\n```');
    expect(container.querySelector('pre code')?.className).toBe('language-bash');
    expect(container.querySelector('pre code')?.textContent).toBe('ls -l');
  });

  it('hides a json fence in the middle of a reply', () => {
    const container = renderMarkdown('Before\n\n```json\n{"a": 1}\n```\n\nAfter');
    expect(container.textContent).toBe('BeforeAfter');
    expect(container.querySelector('pre')).toBeNull();
  });

  it('shows a fence without a language, and code spans, as inline code', () => {
    const container = renderMarkdown('Use `len()`:\n\n```\nraw block\n```');
    const inline = [...container.querySelectorAll('code')];
    expect(inline.map((code) => code.textContent)).toEqual(['len()', 'raw block']);
    expect(container.querySelector('pre')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Copy code to clipboard' })).toBeNull();
  });

  it('wraps a table in a box that scrolls sideways', () => {
    const container = renderMarkdown('| a | b |\n|---|---|\n| 1 | 2 |');
    const table = container.querySelector('table')!;
    expect(table.parentElement?.className).toContain('overflow-x-auto');
    expect([...table.querySelectorAll('th')].map((th) => th.textContent)).toEqual(['a', 'b']);
  });

  it('has a default and a smaller, dimmer reasoning style', () => {
    const plain = renderMarkdown('x').firstElementChild!;
    const reasoning = renderMarkdown('x', 'reasoning').firstElementChild!;
    expect(plain.className).toContain('text-[13px]');
    expect(reasoning.className).toContain('text-[12px]');
    expect(reasoning.className).toContain('text-text-tertiary');
  });

  it('renders the same elements whether the text comes in one piece or block by block', () => {
    const text = '# Title\n\nSome **bold**.\n\n- a\n- b\n\n```py\nx = 1\n\ny = 2\n```\n\nEnd';
    const whole = renderMarkdown(text).innerHTML;
    const { container, rerender } = render(<AssistantMarkdown>{text.slice(0, 20)}</AssistantMarkdown>);
    rerender(<AssistantMarkdown>{text.slice(0, 60)}</AssistantMarkdown>);
    rerender(<AssistantMarkdown>{text}</AssistantMarkdown>);
    expect(container.innerHTML).toBe(whole);
  });
});

describe('what a model writes is shown safely', () => {
  it.each([
    ['an inline tag', 'Say <b>hi</b> now', 'Say <b>hi</b> now'],
    ['a block of HTML', '<div onclick="x()">box</div>', '<div onclick="x()">box</div>'],
    ['a script', '<script>alert(1)</script>', '<script>alert(1)</script>'],
  ])('%s shows as text', (_name, text, shown) => {
    const container = renderMarkdown(text);
    expect(container.textContent).toBe(shown);
    expect(container.querySelector('b, script, [onclick]')).toBeNull();
  });

  it('does not request a remote image and shows its link text', () => {
    const container = renderMarkdown('See ![the chart](https://example.com/chart.png) here');
    expect(container.querySelector('img')).toBeNull();
    expect(container.textContent).toBe('See the chart here');
  });

  it('shows an image held in the page', () => {
    const data = 'data:image/png;base64,iVBORw0KGgo=';
    const container = renderMarkdown(`![dot](${data})`);
    expect(container.querySelector('img')?.getAttribute('src')).toBe(data);
  });

  it.each([
    ['data:image/png;base64,AA', true],
    [' blob:http://127.0.0.1/x', true],
    ['https://example.com/a.png', false],
    ['//example.com/a.png', false],
    ['javascript:alert(1)', false],
    [undefined, false],
  ])('isLocalImageUrl(%s) is %s', (url, local) => {
    expect(isLocalImageUrl(url)).toBe(local);
  });

  it('opens a link through the opener and never navigates the page', () => {
    renderMarkdown('Read [the docs](https://example.com/docs) or https://example.org');
    for (const [name, url] of [
      ['the docs', 'https://example.com/docs'],
      ['https://example.org', 'https://example.org'],
    ]) {
      const click = new MouseEvent('click', { bubbles: true, cancelable: true });
      fireEvent(screen.getByRole('link', { name }), click);
      expect(click.defaultPrevented).toBe(true);
      expect(openExternalUrl).toHaveBeenLastCalledWith(url);
    }
  });

  it('drops a script address from a link', () => {
    renderMarkdown('[x](javascript:alert(1))');
    fireEvent.click(screen.getByText('x'));
    expect(openExternalUrl).not.toHaveBeenCalled();
  });
});

describe('inline markdown', () => {
  it('renders bold, code and links in a span, without paragraphs or blocks', () => {
    const { container } = render(
      <AssistantMarkdown inline>{'**Edited** `main.py` (3 lines) <i>x</i> [more](https://example.com)'}</AssistantMarkdown>,
    );
    const root = container.firstElementChild!;
    expect(root.tagName).toBe('SPAN');
    expect(root.querySelector('strong')?.textContent).toBe('Edited');
    expect(root.querySelector('code')?.textContent).toBe('main.py');
    expect(root.querySelector('p, div, i')).toBeNull();
    expect(root.textContent).toBe('Edited main.py (3 lines) <i>x</i> more');
    fireEvent.click(screen.getByRole('link', { name: 'more' }));
    expect(openExternalUrl).toHaveBeenCalledWith('https://example.com');
  });
});
