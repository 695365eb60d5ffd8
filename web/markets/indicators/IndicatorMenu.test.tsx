import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { INDICATOR_FILTER_DELAY_MS, IndicatorMenu } from './IndicatorMenu';

const itemNames = () => screen.queryAllByRole('menuitem').map((item) => item.querySelector('span span span')?.textContent);

function open(onSelect = vi.fn()) {
  render(
    <IndicatorMenu onSelectIndicator={onSelect}>
      <button type="button">Indicators</button>
    </IndicatorMenu>,
  );
  fireEvent.click(screen.getByRole('button', { name: 'Indicators' }));
  return onSelect;
}

function type(text: string) {
  fireEvent.change(screen.getByRole('textbox', { name: 'Filter indicators' }), { target: { value: text } });
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

// Rendering the open menu can take seconds on a loaded machine; the timers themselves are fake.
describe('IndicatorMenu', { timeout: 20_000 }, () => {
  it('applies the filter 220 ms after the last change, restarting on each change', () => {
    open();
    expect(itemNames()).toHaveLength(15);
    type('tr');
    act(() => vi.advanceTimersByTime(INDICATOR_FILTER_DELAY_MS - 20));
    type('trend');
    act(() => vi.advanceTimersByTime(INDICATOR_FILTER_DELAY_MS - 20));
    expect(itemNames()).toHaveLength(15);
    act(() => vi.advanceTimersByTime(20));
    expect(itemNames()).toEqual([
      'Simple Moving Average',
      'Exponential Moving Average',
      'Weighted Moving Average',
      'Average Directional Index',
    ]);
    expect(screen.getByText('Trend')).toBeTruthy();
  });

  it('says so when nothing matches and keeps the typed text when opened again', () => {
    open();
    type('nothing like it');
    act(() => vi.advanceTimersByTime(INDICATOR_FILTER_DELAY_MS));
    expect(screen.getByText('No indicators found.')).toBeTruthy();
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Indicators' }));
    expect((screen.getByRole('textbox', { name: 'Filter indicators' }) as HTMLInputElement).value).toBe('nothing like it');
    expect(screen.getByText('No indicators found.')).toBeTruthy();
  });

  it('reports the chosen id and closes', () => {
    const onSelect = open();
    fireEvent.click(screen.getByRole('menuitem', { name: /Williams %R/ }));
    expect(onSelect).toHaveBeenCalledWith('williams-r');
    expect(screen.queryByRole('menu')).toBeNull();
  });
});
