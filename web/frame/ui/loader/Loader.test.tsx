import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { Loader, LoaderStyles } from './Loader';

afterEach(cleanup);

const fill = (container: HTMLElement) => container.querySelector<HTMLElement>('[style*="width"]');

describe('Loader', () => {
  it.each([
    [104.6, '100%', '100%'],
    [33.4, '33%', '33.4%'],
    [-5, '0%', '0%'],
  ])('a line with the value %d shows %s and fills %s', (value, text, width) => {
    const { container } = render(<Loader variant="line" value={value} label="Uploading" />);
    expect(screen.getByText(text)).toBeTruthy();
    expect(screen.getByText('Uploading')).toBeTruthy();
    expect(fill(container)!.style.width).toBe(width);
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('a line without a value slides and shows no percentage', () => {
    const { container } = render(<Loader variant="line" />);
    expect(container.textContent).toBe('');
    expect(container.querySelector('.animate-line-slide')).not.toBeNull();
  });

  it('is a status named by its label, or "Loading" without one', () => {
    const { rerender } = render(<Loader label="Fetching quotes" inline />);
    const status = screen.getByRole('status', { name: 'Fetching quotes' });
    expect(status.className).toContain(LoaderStyles.statusInline);
    rerender(<Loader variant="pulse" inline />);
    expect(screen.getByRole('status', { name: 'Loading' }).className).not.toContain(LoaderStyles.statusInline);
  });

  it('draws eight dots clockwise from the top, each delayed an eighth of 1.2 s', () => {
    const { container } = render(<Loader variant="dotCircle" size="sm" />);
    const dots = [...container.querySelectorAll<HTMLElement>('[role="status"] span span')];
    expect(dots).toHaveLength(8);
    expect([dots[0]!.style.left, dots[0]!.style.top]).toEqual(['8px', '0px']);
    expect([dots[2]!.style.left, dots[2]!.style.top]).toEqual(['16px', '8px']);
    expect(dots[4]!.style.animationDelay).toBe('0.6s');
  });

  it('takes an unknown variant as the spinner and an unknown colour as lime', () => {
    const { container } = render(<Loader variant={'swirl' as never} color={'pink' as never} size="lg" />);
    const status = screen.getByRole('status');
    expect(status.style.getPropertyValue('--loader-color')).toBe('var(--color-lime)');
    expect(container.querySelector<HTMLElement>('.animate-loader-spin')!.style.width).toBe('40px');
  });
});
