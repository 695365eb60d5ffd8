import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { TopMoversCard } from './widgets';

afterEach(cleanup);

describe('TopMoversCard', { timeout: 30_000 }, () => {
  it('shows each figure at the precision of its price; texts that are no numbers as they came', () => {
    render(
      <TopMoversCard
        title="Top Gainers"
        hasLoadedOnce
        rows={[
          { symbol: 'AAPL', change: '1.2345', price: '293.3312', change_pct: '0.4211' },
          { symbol: 'PENNY', change: '0.01234', price: '0.51234', change_pct: '+2.5%' },
          { symbol: 'ODD', change: 'n/a', price: '', change_pct: 'N/A' },
        ]}
      />,
    );
    const cells = (symbol: string) =>
      [...screen.getByText(symbol).closest('tr')!.querySelectorAll('td')].slice(1).map((td) => td.textContent);
    expect(cells('AAPL')).toEqual(['1.23', '293.33', '+0.42%']);
    expect(cells('PENNY')).toEqual(['0.0123', '0.5123', '+2.50%']);
    expect(cells('ODD')).toEqual(['n/a', '', 'N/A']);
  });
});
