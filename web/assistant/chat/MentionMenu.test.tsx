import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { FileMentionOption } from '../core/mentions';
import { MentionMenu } from './MentionMenu';

afterEach(cleanup);

const options: FileMentionOption[] = [
  { tabId: 'a', path: 'alpha.py', title: 'alpha.py' },
  { tabId: 'b', path: 'lib/beta.py', title: 'beta.py', folderLabel: 'lib' },
];

function show(props: { open?: boolean; query?: string; highlightIndex?: number } = {}) {
  const handlers = { onHighlightChange: vi.fn(), onSelect: vi.fn() };
  render(<MentionMenu open options={options} query="" highlightIndex={0} {...handlers} {...props} />);
  return handlers;
}

describe('MentionMenu', () => {
  it('shows nothing while closed', () => {
    show({ open: false });
    expect(screen.queryByRole('listbox')).toBeNull();
  });

  it('lists the matching rows with their folders and marks the highlighted one active', () => {
    show({ highlightIndex: 1 });
    const list = screen.getByRole('listbox', { name: 'Reference a workspace file' });
    expect(screen.getByText('Reference file')).toBeTruthy();
    const rows = screen.getAllByRole('option');
    expect(rows.map((row) => row.textContent)).toEqual(['alpha.py', 'lib/beta.pylib']);
    expect(rows.map((row) => row.getAttribute('aria-selected'))).toEqual(['false', 'true']);
    expect(list.getAttribute('aria-activedescendant')).toBe(rows[1]!.id);
  });

  it('says when no file matches', () => {
    show({ query: 'zzz' });
    expect(screen.getByText('No matching files')).toBeTruthy();
    expect(screen.queryAllByRole('option')).toHaveLength(0);
  });

  it('moves a highlight beyond the rows to the last row', () => {
    const { onHighlightChange } = show({ query: 'beta', highlightIndex: 4 });
    expect(onHighlightChange).toHaveBeenCalledWith(0);
  });

  it('keeps the focus on a press, highlights on hover and picks on click', () => {
    const { onHighlightChange, onSelect } = show();
    const row = screen.getAllByRole('option')[1]!;
    expect(fireEvent.mouseDown(row)).toBe(false);
    fireEvent.mouseEnter(row);
    fireEvent.click(row);
    expect(onHighlightChange).toHaveBeenCalledWith(1);
    expect(onSelect).toHaveBeenCalledWith('lib/beta.py');
  });
});
