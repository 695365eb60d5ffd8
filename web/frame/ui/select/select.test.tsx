import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { MultiSelect } from './MultiSelect';
import { SearchableSelect } from './SearchableSelect';
import { Select } from './Select';
import type { SelectItem } from './SelectItemContent';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const items: SelectItem[] = [
  { id: 'aapl', label: 'Apple', supportingText: 'AAPL' },
  { id: 'msft', label: 'Microsoft', supportingText: 'MSFT' },
  { id: 'goog', label: 'Alphabet', supportingText: 'GOOG' },
  { id: 'dead', label: 'Delisted', disabled: true },
];
const many: SelectItem[] = Array.from({ length: 5000 }, (_, i) => ({ id: `s${i}`, label: `Symbol ${i}` }));

const options = () => screen.queryAllByRole('option');
const optionNames = () => options().map((o) => o.textContent);
const typeSearch = (text: string) => fireEvent.change(screen.getByPlaceholderText('Search...'), { target: { value: text } });
const advance = (ms: number) => act(() => vi.advanceTimersByTime(ms));

describe('Select', () => {
  it('shows the placeholder when the value matches no item', () => {
    render(<Select items={items} value="nope" />);
    expect(screen.getByRole('button').textContent).toBe('Select an option');
  });

  it('opens, shows every item, and choosing one reports it and closes', () => {
    const onValueChange = vi.fn();
    render(<Select items={items} onValueChange={onValueChange} />);
    const trigger = screen.getByRole('button', { expanded: false });
    fireEvent.click(trigger);
    expect(trigger.getAttribute('aria-expanded')).toBe('true');
    expect(options()).toHaveLength(4);
    fireEvent.click(screen.getByRole('option', { name: /Delisted/ }));
    expect(onValueChange).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('option', { name: /Microsoft/ }));
    expect(onValueChange).toHaveBeenCalledWith('msft');
    expect(options()).toHaveLength(0);
    expect(trigger.textContent).toContain('Microsoft');
    fireEvent.click(trigger);
    expect(screen.getByRole('option', { name: /Microsoft/ }).getAttribute('aria-selected')).toBe('true');
  });

  it('controlled: shows the caller value and only reports changes', () => {
    const onValueChange = vi.fn();
    render(<Select items={items} value="aapl" onValueChange={onValueChange} />);
    fireEvent.click(screen.getByRole('button'));
    fireEvent.click(screen.getByRole('option', { name: /Alphabet/ }));
    expect(onValueChange).toHaveBeenCalledWith('goog');
    expect(screen.getByRole('button').textContent).toContain('Apple');
  });

  it('closes on a press outside and on Escape, and not when disabled', () => {
    const { rerender } = render(
      <div>
        <p>elsewhere</p>
        <Select items={items} />
      </div>,
    );
    fireEvent.click(screen.getByRole('button'));
    fireEvent.mouseDown(screen.getByRole('option', { name: /Apple/ }));
    expect(options()).toHaveLength(4);
    fireEvent.mouseDown(screen.getByText('elsewhere'));
    expect(options()).toHaveLength(0);
    fireEvent.click(screen.getByRole('button'));
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(options()).toHaveLength(0);
    rerender(
      <div>
        <Select items={items} disabled error="Pick one" />
      </div>,
    );
    fireEvent.click(screen.getByRole('button'));
    expect(options()).toHaveLength(0);
    expect(screen.getByText('Pick one')).toBeTruthy();
  });

  it('with menuPortal places the list in the page body', () => {
    const { container } = render(<Select items={items} menuPortal />);
    fireEvent.click(screen.getByRole('button'));
    const listbox = screen.getByRole('listbox');
    expect(container.contains(listbox)).toBe(false);
    expect(listbox.style.position).toBe('fixed');
    expect(listbox.style.zIndex).toBe('1100');
    fireEvent.mouseDown(listbox.firstElementChild!);
    expect(screen.queryByRole('listbox')).not.toBeNull();
  });
});

describe('SearchableSelect', () => {
  it('draws only the visible rows and the 12 beyond them out of 5,000 items', () => {
    render(<SearchableSelect items={many} />);
    fireEvent.click(screen.getByRole('button'));
    // 220 px of 40 px rows shows rows 0 to 5; twelve more are drawn below them.
    expect(optionNames()).toEqual(Array.from({ length: 18 }, (_, i) => `Symbol ${i}`));
    expect(document.activeElement).toBe(screen.getByPlaceholderText('Search...'));
  });

  it('filters once, 250 ms after the last key stroke, by label or supporting text', () => {
    vi.useFakeTimers();
    render(<SearchableSelect items={items} />);
    fireEvent.click(screen.getByRole('button'));
    typeSearch('m');
    advance(100);
    typeSearch('ms');
    advance(100);
    typeSearch('msf');
    advance(249);
    expect(options()).toHaveLength(4);
    advance(1);
    expect(optionNames()).toEqual(['MicrosoftMSFT']);
    typeSearch('zzz');
    advance(250);
    expect(screen.getByText('No results found')).toBeTruthy();
  });

  it('choosing an item reports it, closes and clears the search', () => {
    vi.useFakeTimers();
    const onValueChange = vi.fn();
    render(<SearchableSelect items={items} onValueChange={onValueChange} />);
    fireEvent.click(screen.getByRole('button'));
    typeSearch('alph');
    advance(250);
    fireEvent.click(screen.getByRole('option', { name: /Alphabet/ }));
    expect(onValueChange).toHaveBeenCalledWith('goog');
    expect(screen.queryByRole('listbox')).toBeNull();
    fireEvent.click(screen.getByRole('button'));
    expect((screen.getByPlaceholderText('Search...') as HTMLInputElement).value).toBe('');
    expect(options()).toHaveLength(4);
    // Escape typed in the search field closes the list.
    fireEvent.keyDown(screen.getByPlaceholderText('Search...'), { key: 'Escape' });
    expect(screen.queryByPlaceholderText('Search...')).toBeNull();
  });
});

describe('MultiSelect', () => {
  const chips = () => [...document.querySelectorAll('[data-chip]')].map((chip) => chip.getAttribute('data-chip'));

  it('shows chips in the order of the items, not of choosing, and keeps the list open', () => {
    const onValueChange = vi.fn();
    render(<MultiSelect items={items} onValueChange={onValueChange} />);
    expect(screen.getByText('Select options')).toBeTruthy();
    fireEvent.click(screen.getByRole('combobox'));
    fireEvent.click(screen.getByRole('option', { name: /Alphabet/ }));
    fireEvent.click(screen.getByRole('option', { name: /Apple/ }));
    expect(onValueChange.mock.calls).toEqual([[['goog']], [['goog', 'aapl']]]);
    expect(chips()).toEqual(['aapl', 'goog']);
    expect(screen.getByRole('listbox')).toBeTruthy();
    fireEvent.click(screen.getByRole('option', { name: /Alphabet/ }));
    expect(chips()).toEqual(['aapl']);
  });

  it('a chip remove button drops its item without opening or closing the list', () => {
    const onValueChange = vi.fn();
    render(<MultiSelect items={items} defaultValue={['msft', 'aapl']} onValueChange={onValueChange} />);
    expect(chips()).toEqual(['aapl', 'msft']);
    fireEvent.click(screen.getByRole('button', { name: 'Remove Microsoft' }));
    expect(onValueChange).toHaveBeenCalledWith(['aapl']);
    expect(screen.queryByRole('listbox')).toBeNull();
    fireEvent.click(screen.getByRole('combobox'));
    fireEvent.click(screen.getByRole('button', { name: 'Remove Apple' }));
    expect(screen.queryByRole('listbox')).not.toBeNull();
    expect(chips()).toEqual([]);
  });

  it('opens with Enter or Space on its trigger; Escape in its search field leaves the list open', () => {
    const outer = vi.fn();
    render(
      <div onKeyDown={outer}>
        <MultiSelect items={items} />
      </div>,
    );
    const trigger = screen.getByRole('combobox');
    fireEvent.keyDown(trigger, { key: 'Enter' });
    expect(trigger.getAttribute('aria-expanded')).toBe('true');
    fireEvent.keyDown(screen.getByPlaceholderText('Search...'), { key: 'Escape' });
    expect(screen.queryByRole('listbox')).not.toBeNull();
    expect(outer).toHaveBeenCalledTimes(1); // only the Enter on the trigger
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(screen.queryByRole('listbox')).toBeNull();
    fireEvent.keyDown(trigger, { key: ' ' });
    expect(screen.queryByRole('listbox')).not.toBeNull();
  });

  it('controlled: shows the caller list and only reports changes', () => {
    const onValueChange = vi.fn();
    render(<MultiSelect items={items} value={['msft']} onValueChange={onValueChange} />);
    fireEvent.click(screen.getByRole('combobox'));
    fireEvent.click(within(screen.getByRole('listbox')).getByRole('option', { name: /Apple/ }));
    expect(onValueChange).toHaveBeenCalledWith(['msft', 'aapl']);
    expect(chips()).toEqual(['msft']);
  });

  it('is not focusable and does not open when disabled', () => {
    render(<MultiSelect items={items} disabled />);
    const trigger = screen.getByRole('combobox');
    expect(trigger.hasAttribute('tabindex')).toBe(false);
    fireEvent.click(trigger);
    expect(screen.queryByRole('listbox')).toBeNull();
  });
});

describe('a list in the page body', () => {
  it('follows its trigger on every scroll and resize while open', () => {
    let top = 100;
    const rect = () => ({ top, bottom: top + 44, left: 30, right: 330, width: 300, height: 44, x: 30, y: top, toJSON() {} });
    render(
      <div data-testid="scroller" style={{ overflow: 'auto' }}>
        <MultiSelect items={items} menuPortal />
      </div>,
    );
    const trigger = screen.getByRole('combobox');
    trigger.getBoundingClientRect = rect as () => DOMRect;
    fireEvent.click(trigger);
    const panel = () => screen.getByRole('listbox').parentElement!;
    expect([panel().style.top, panel().style.left, panel().style.width]).toEqual(['150px', '30px', '300px']);
    top = 40;
    fireEvent.scroll(screen.getByTestId('scroller'));
    expect(panel().style.top).toBe('90px');
    top = 700;
    fireEvent(window, new Event('resize'));
    // Near the window's bottom the list keeps at least 120 px.
    expect([panel().style.top, panel().style.maxHeight]).toEqual(['750px', '120px']);
  });
});
