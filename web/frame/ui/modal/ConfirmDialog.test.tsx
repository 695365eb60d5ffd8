import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ConfirmDialog } from './ConfirmDialog';

afterEach(cleanup);

function renderDialog(busy: boolean) {
  const onClose = vi.fn();
  const onConfirm = vi.fn();
  render(
    <ConfirmDialog
      open
      busy={busy}
      onClose={onClose}
      onConfirm={onConfirm}
      intent="warning"
      title="Stop the job?"
      description="It stops."
      confirmLabel="Stop run"
    />,
  );
  return { onClose, onConfirm };
}

const overlay = () => screen.getByRole('dialog').parentElement!;
const closeWays: Array<[string, () => void]> = [
  ['Cancel', () => fireEvent.click(screen.getByRole('button', { name: 'Cancel' }))],
  ['Escape', () => fireEvent.keyDown(document, { key: 'Escape' })],
  [
    'the overlay',
    () => {
      fireEvent.mouseDown(overlay());
      fireEvent.click(overlay());
    },
  ],
];

describe('ConfirmDialog', () => {
  it('asks with its title and text and confirms once per press', () => {
    const { onConfirm, onClose } = renderDialog(false);
    expect(screen.getByRole('dialog', { name: 'Stop the job?' })).toBeTruthy();
    expect(screen.getByText('It stops.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Stop run' }));
    expect(onConfirm).toHaveBeenCalledOnce();
    expect(onClose).not.toHaveBeenCalled();
  });

  it.each(closeWays)('closes through %s while idle', (_, act) => {
    const { onClose } = renderDialog(false);
    act();
    expect(onClose).toHaveBeenCalledOnce();
  });

  it.each(closeWays)('cannot be closed through %s while busy', (_, act) => {
    const { onClose } = renderDialog(true);
    act();
    expect(onClose).not.toHaveBeenCalled();
  });

  it('while busy has no close button, a disabled Cancel and a spinning confirm', () => {
    renderDialog(true);
    expect(screen.queryByRole('button', { name: 'Close modal' })).toBeNull();
    expect((screen.getByRole('button', { name: 'Cancel' }) as HTMLButtonElement).disabled).toBe(true);
    const confirm = screen.getByRole('dialog').querySelector('[aria-busy="true"]') as HTMLButtonElement;
    expect(confirm.disabled).toBe(true);
  });
});
