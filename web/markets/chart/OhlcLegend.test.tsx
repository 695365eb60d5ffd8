import { render } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { OhlcLegend } from './OhlcLegend';

const legendText = (bar: Parameters<typeof OhlcLegend>[0]['displayBar']) => {
  const { container } = render(<OhlcLegend displayBar={bar} />);
  return container;
};

// Every value shows the digits of a price the size of the close (cents from $1 up), a change included.
describe('OhlcLegend', () => {
  it('renders nothing without a bar', () => {
    expect(legendText(null).innerHTML).toBe('');
  });

  it.each([
    ['o 0: no price change', { o: 0, h: 2, l: 0, c: 1, v: 1500 }, null, null],
    ['c < o: no plus, error tone', { o: 10, h: 11, l: 8, c: 9, v: 1500 }, '-1.00 (-10.00%)', 'var(--color-error)'],
    [
      'c = o: plus and +0.00 %, success tone',
      { o: 10, h: 11, l: 8, c: 10, v: null },
      '+0.00 (+0.00%)',
      'var(--color-success)',
    ],
  ])('%s', (_name, bar, change, tone) => {
    const container = legendText(bar);
    const text = container.textContent ?? '';
    expect(text).toContain('Open ');
    expect(text).toContain('Vol ');
    if (change === null) {
      expect(text).not.toContain('Price Change');
      return;
    }
    const item = [...container.querySelectorAll('span')].find((s) => s.textContent === change);
    expect(item).toBeDefined();
    expect(item!.style.color).toBe(tone);
  });

  it('shows the items in order with their values', () => {
    const text = legendText({ o: 1, h: 2, l: 0.5, c: 1.5, v: 2_500_000 }).textContent;
    expect(text).toBe('Open 1.00High 2.00Low 0.50Close 1.50Price Change +0.50 (+50.00%)Vol 2.50M');
  });

  it.each([
    ['a falling equity', { o: 294.21, h: 295, l: 293, c: 293.33, v: 10 }, 'Price Change -0.88 (-0.30%)'],
    ['a sub-cent crypto pair', { o: 0.0021, h: 0.0022, l: 0.002, c: 0.00205, v: 10 }, 'Price Change -0.000050 (-2.38%)'],
  ])('%s: the change at the precision of the price', (_name, bar, change) => {
    expect(legendText(bar).textContent).toContain(change);
  });
});
