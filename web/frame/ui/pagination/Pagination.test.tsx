import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Pagination } from './Pagination';
import { pageWindow } from './pageWindow';

afterEach(cleanup);

describe('pageWindow', () => {
  it.each([
    [1, 7, '1 2 3 4 5 6 7'],
    [4, 7, '1 2 3 4 5 6 7'],
    [1, 1, '1'],
    [1, 20, '1 2 ... 20'],
    [3, 20, '1 2 3 4 ... 20'],
    [4, 20, '1 ... 3 4 5 ... 20'],
    [17, 20, '1 ... 16 17 18 ... 20'],
    [18, 20, '1 ... 17 18 19 20'],
    [19, 20, '1 ... 18 19 20'],
    [20, 20, '1 ... 19 20'],
    [1, 8, '1 2 ... 8'],
  ])('page %i of %i shows %s', (page, total, shown) => {
    expect(
      pageWindow(page, total)
        .map((e) => (e === 'ellipsis' ? '...' : e))
        .join(' '),
    ).toBe(shown);
  });
});

describe('Pagination', () => {
  it('steps with Previous and Next and disables them at the ends', () => {
    const onPageChange = vi.fn();
    const { rerender } = render(<Pagination page={1} totalPages={1} onPageChange={onPageChange} />);
    const previous = () => screen.getByRole('button', { name: 'Previous' }) as HTMLButtonElement;
    const next = () => screen.getByRole('button', { name: 'Next' }) as HTMLButtonElement;
    expect([previous().disabled, next().disabled]).toEqual([true, true]);
    expect(screen.getByText('Page 1 of 1')).toBeTruthy();
    rerender(<Pagination page={2} totalPages={3} onPageChange={onPageChange} />);
    fireEvent.click(previous());
    fireEvent.click(next());
    expect(onPageChange.mock.calls).toEqual([[1], [3]]);
  });

  it('page buttons call back with their page, the current one included', () => {
    const onPageChange = vi.fn();
    render(<Pagination page={4} totalPages={20} showPageNumbers onPageChange={onPageChange} />);
    const pages = screen.getAllByRole('button').filter((b) => /^\d+$/.test(b.textContent ?? ''));
    expect(pages.map((b) => b.textContent)).toEqual(['1', '3', '4', '5', '20']);
    expect(screen.getAllByText('...')).toHaveLength(2);
    fireEvent.click(screen.getByRole('button', { name: '4' }));
    expect(screen.getByRole('button', { name: '4' }).getAttribute('aria-current')).toBe('page');
    fireEvent.click(screen.getByRole('button', { name: '20' }));
    expect(onPageChange.mock.calls).toEqual([[4], [20]]);
  });

  it('dots name each page and line fills its share', () => {
    const onPageChange = vi.fn();
    const { rerender, container } = render(
      <Pagination page={2} totalPages={3} variant="dots" onPageChange={onPageChange} />,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Page 3' }));
    expect(onPageChange).toHaveBeenCalledWith(3);
    expect(screen.queryByRole('button', { name: 'Next' })).toBeNull();
    rerender(<Pagination page={1} totalPages={4} variant="line" />);
    expect(screen.queryAllByRole('button')).toEqual([]);
    expect((container.querySelector('[style]') as HTMLElement).style.width).toBe('25%');
  });
});
