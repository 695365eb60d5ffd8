import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createRef } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Avatar, avatarInitials } from './Avatar';
import { Card, CardStyles } from './Card';
import { PageHeader } from './PageHeader';
import { ClippedText } from './shownText';

afterEach(cleanup);

describe('avatarInitials', () => {
  it.each([
    ['ada lovelace', undefined, 'AL'],
    ['Grace Brewster Hopper', undefined, 'GB'],
    ['Linus', undefined, 'L'],
    ['', undefined, '?'],
    ['Ada Lovelace', 'Me', 'Me'],
  ])('%j with fallback %j gives %j', (alt, fallback, initials) => {
    expect(avatarInitials(alt, fallback)).toBe(initials);
  });
});

describe('Avatar', () => {
  it('shows the picture, and the initials once it fails to load', () => {
    const ref = createRef<HTMLDivElement>();
    const { container } = render(<Avatar ref={ref} src="/me.png" alt="Ada Lovelace" size="4xl" status="online" />);
    const image = screen.getByRole('img', { name: 'Ada Lovelace' });
    expect(ref.current!.style.width).toBe('144px');
    fireEvent.error(image);
    expect(container.querySelector('img')).toBeNull();
    expect(screen.getByText('AL')).toBeTruthy();
    expect(screen.getByLabelText('online').style.width).toBe('24px');
  });
});

describe('Card', () => {
  it('passes handlers to its block and draws an unknown variant as the plain card', () => {
    const onClick = vi.fn();
    render(
      <Card variant={'neon' as never} padding="sm" onClick={onClick}>
        Body
      </Card>,
    );
    const card = screen.getByText('Body');
    fireEvent.click(card);
    expect(onClick).toHaveBeenCalled();
    expect(card.className).toBe(`${CardStyles.base} ${CardStyles.paddings.sm}`);
  });
});

describe('PageHeader', () => {
  it('shows the title as the page heading, the description under it, and takes the caller class', () => {
    render(<PageHeader title="Settings" description="Your preferences" className="mb-6" />);
    const heading = screen.getByRole('heading', { level: 1, name: 'Settings' });
    expect(heading.parentElement!.textContent).toBe('SettingsYour preferences');
    expect(heading.parentElement!.classList.contains('mb-6')).toBe(true);
  });

  it('has no line under the heading without a description', () => {
    const { container } = render(<PageHeader title="Settings" />);
    expect(container.querySelector('p')).toBeNull();
  });
});

describe('ClippedText', () => {
  it.each([
    ['a long name', 'N'.repeat(400), 'N'.repeat(400)],
    ['a right-to-left override', 'admin\u202Efdp.exe', 'adminfdp.exe'],
    ['isolates and marks', '\u2066a\u2069\u200Fb\u061C', 'ab'],
    ['no text', undefined, ''],
  ])('%s: one line cut to its box, the whole text as tooltip', (_, text, shown) => {
    const { container } = render(<ClippedText text={text} />);
    const span = container.querySelector('span')!;
    expect(span.textContent).toBe(shown);
    expect(span.getAttribute('title')).toBe(shown === '' ? null : shown);
    expect(span.className).toContain('truncate');
  });
});
