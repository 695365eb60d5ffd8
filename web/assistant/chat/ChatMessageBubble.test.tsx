import { cleanup, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { ChatMessageBubble, offscreenSkippedClass, reasoningParts, type ChatMessageBubbleProps } from './ChatMessageBubble';

afterEach(cleanup);

function bubble(props: ChatMessageBubbleProps) {
  render(
    <ul>
      <ChatMessageBubble {...props} />
    </ul>,
  );
  return screen.getByRole('article');
}

describe('ChatMessageBubble', () => {
  it('marks the row with its role and names the bubble after its author', () => {
    const user = bubble({ role: 'user', content: 'Hi' });
    expect(user.getAttribute('aria-label')).toBe('You');
    expect(within(user).getByRole('banner').textContent).toBe('You');
    expect(screen.getByRole('listitem').dataset.role).toBe('user');
    cleanup();
    const assistant = bubble({ role: 'assistant', content: 'Hello' });
    expect(assistant.getAttribute('aria-label')).toBe('Orvantelix AI');
    expect(within(assistant).getByRole('banner').textContent).toBe('Assistant');
    expect(screen.getByRole('listitem').dataset.role).toBe('assistant');
  });

  it('lets the browser skip an off-screen row, so typing beside a long chat does not lay out all of it', () => {
    bubble({ role: 'assistant', content: 'Hello' });
    const row = screen.getByRole('listitem');
    for (const name of offscreenSkippedClass.split(' ')) expect(row.classList).toContain(name);
    expect(offscreenSkippedClass).toContain('[content-visibility:auto]');
  });

  it.each([
    ['a reply object shows only its reply', '{"reply": "Done **now**", "action": null}', 'Done now'],
    [
      'the reply of a trailing json fence stands for the answer',
      'Changed it.\n\n```json\n{"reply": "Edited `main.py`", "action": {"type": "edit_file"}}\n```',
      'Edited main.py',
    ],
    ['a trailing json fence without a reply is dropped', 'Changed it.\n\n```json\n{"action": null}\n```', 'Changed it.'],
    ['a json fence in the middle is hidden', 'One\n\n```json\n{"a": 1}\n```\n\nTwo', 'OneTwo'],
    ['escaped line breaks become breaks', 'a\\n\\nb', 'ab'],
  ])('assistant text: %s', (_name, content, shown) => {
    const article = bubble({ role: 'assistant', content });
    expect(article.querySelector('[data-variant="default"]')?.textContent).toBe(shown);
  });

  it('shows py and text fences as code blocks with Copy, and a bare fence as inline code', () => {
    const article = bubble({ role: 'assistant', content: '```py\na = 1\n```\n\n```text\nb\n```\n\n```\nc\n```' });
    expect(within(article).getAllByRole('button', { name: 'Copy code to clipboard' })).toHaveLength(2);
    expect([...article.querySelectorAll('pre code')].map((code) => code.className)).toEqual([
      'language-python',
      'language-python',
    ]);
    expect(article.querySelector(':not(pre) > code')?.textContent).toBe('c');
  });

  it('keeps a user message as typed, with escaped line breaks as breaks, and no markdown', () => {
    const article = bubble({ role: 'user', content: 'first\\nsecond  **x**' });
    const text = article.querySelector('p')!;
    expect(text.textContent).toBe('first\nsecond  **x**');
    expect(text.className).toContain('whitespace-pre-wrap');
    expect(article.querySelector('strong')).toBeNull();
  });

  it('with reasoning and no content yet shows only the header and the closed disclosure', () => {
    const article = bubble({ role: 'assistant', content: '', thinking: 'Thinking about **it**' });
    const details = article.querySelector('details')!;
    expect(details.open).toBe(false);
    expect(details.querySelector('summary')?.textContent).toBe('Reasoning');
    expect(article.children).toHaveLength(2);
    expect(details.querySelector('strong')?.textContent).toBe('it');
  });

  it('shows reasoning from an unclosed fence on as plain monospaced text', () => {
    const thinking = 'Plan:\\n```py\\nx = 1\\n```\\nthen **write**\\n```py\\ny = 2';
    const article = bubble({ role: 'assistant', content: '', thinking });
    const tail = article.querySelector('details pre.font-mono')!;
    expect(tail.textContent).toBe('```py\ny = 2');
    expect(article.querySelector('details [data-variant="reasoning"] code.language-python')?.textContent).toBe('x = 1');
    expect(article.querySelector('details [data-variant="reasoning"] strong')?.textContent).toBe('write');
  });

  it.each(['', '  \n '])('shows no disclosure for blank reasoning %j', (thinking) => {
    expect(bubble({ role: 'assistant', content: 'x', thinking }).querySelector('details')).toBeNull();
  });

  it('shows an image of this run as the image and any other part as its name', () => {
    const article = bubble({
      role: 'user',
      content: 'See',
      attachmentParts: [
        { name: 'shot.png', isImage: true, objectUrl: 'blob:http://127.0.0.1/1' },
        { name: 'old.png', isImage: true },
        { name: 'data with a very long name.csv', isImage: false, objectUrl: null },
      ],
    });
    const rows = within(within(article).getByRole('list', { name: 'Attachments' })).getAllByRole('listitem');
    const image = rows[0]!.querySelector('img')!;
    expect(image.getAttribute('src')).toBe('blob:http://127.0.0.1/1');
    expect(image.getAttribute('alt')).toBe('');
    expect(image.getAttribute('loading')).toBe('lazy');
    expect(rows.slice(1).map((row) => row.textContent)).toEqual(['📎 old.png', '📎 data with a very long name.csv']);
    expect(rows[2]!.querySelector('[title]')?.getAttribute('title')).toBe('data with a very long name.csv');
  });
});

describe('reasoningParts', () => {
  it.each([
    ['all fences closed', 'a ```x``` b', 'a ```x``` b', ''],
    ['one open fence', 'a\n```py\nb', 'a\n', '```py\nb'],
    ['three marks', '```a``` then ```b', '```a``` then ', '```b'],
    ['escaped breaks first', 'a\\n```\\nb', 'a\n', '```\nb'],
  ])('%s', (_name, thinking, markdown, tail) => {
    expect(reasoningParts(thinking)).toEqual({ markdown, tail });
  });
});
