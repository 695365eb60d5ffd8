import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { PendingEditBar } from './PendingEditBar';

afterEach(cleanup);

describe('PendingEditBar', () => {
  it('shows the summary as inline markdown in a status region', () => {
    render(
      <PendingEditBar
        summary="**Edited** `signals/cross.py` <b>(+3)</b>"
        onAccept={() => undefined}
        onUndo={() => undefined}
      />,
    );
    const bar = screen.getByRole('status');
    expect(bar.querySelector('strong')?.textContent).toBe('Edited');
    expect(bar.querySelector('code')?.textContent).toBe('signals/cross.py');
    expect(bar.querySelector('b, p')).toBeNull();
    expect(bar.textContent).toBe('Edited signals/cross.py <b>(+3)</b>AcceptUndo');
  });

  it.each([
    ['Accept', 'onAccept'],
    ['Undo', 'onUndo'],
  ] as const)('%s calls %s with no arguments and nothing else', (name, handler) => {
    const calls = { onAccept: vi.fn(), onUndo: vi.fn() };
    render(<PendingEditBar summary="x" {...calls} />);
    fireEvent.click(screen.getByRole('button', { name }));
    expect(calls[handler]).toHaveBeenCalledTimes(1);
    expect(calls[handler]).toHaveBeenCalledWith();
    const other = handler === 'onAccept' ? calls.onUndo : calls.onAccept;
    expect(other).not.toHaveBeenCalled();
  });
});
