import { act, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { TradesTabProvider, useTradesTab } from './TradesTabProvider';

function Probe() {
  const { isCollapsed, toggle } = useTradesTab();
  return (
    <button type="button" onClick={toggle}>
      {isCollapsed ? 'collapsed' : 'open'}
    </button>
  );
}

describe('TradesTabProvider', () => {
  it('starts collapsed and toggles', () => {
    render(
      <TradesTabProvider>
        <Probe />
      </TradesTabProvider>,
    );
    expect(screen.getByRole('button').textContent).toBe('collapsed');
    act(() => screen.getByRole('button').click());
    expect(screen.getByRole('button').textContent).toBe('open');
  });

  it('refuses to be read outside its provider', () => {
    const quiet = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(() => render(<Probe />)).toThrow('useTradesTab must be used within TradesTabProvider');
    quiet.mockRestore();
  });
});
