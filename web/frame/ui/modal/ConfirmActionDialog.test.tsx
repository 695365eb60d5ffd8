import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ConfirmActionDialog } from './ConfirmActionDialog';

afterEach(cleanup);

function renderDialog(onConfirm: () => Promise<unknown>) {
  const onClose = vi.fn();
  render(
    <ConfirmActionDialog
      open
      onClose={onClose}
      title="Close position"
      description="d"
      confirmLabel="Close position"
      onConfirm={onConfirm}
    />,
  );
  const confirm = screen.getAllByRole('button', { name: 'Close position' }).at(-1)!;
  return { onClose, confirm };
}

describe('ConfirmActionDialog', () => {
  it('stays open with its buttons enabled when the action fails, closes when it succeeds', async () => {
    const onConfirm = vi.fn().mockRejectedValueOnce(new Error('no')).mockResolvedValueOnce(undefined);
    const { onClose, confirm } = renderDialog(onConfirm);
    await act(async () => fireEvent.click(confirm));
    expect(onClose).not.toHaveBeenCalled();
    expect(confirm.hasAttribute('disabled')).toBe(false);
    await act(async () => fireEvent.click(confirm));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('runs the action once and cannot be dismissed until it settles', async () => {
    let settle = () => {};
    const onConfirm = vi.fn(() => new Promise<void>((resolve) => (settle = resolve)));
    const { onClose, confirm } = renderDialog(onConfirm);
    await act(async () => fireEvent.click(confirm));
    fireEvent.click(confirm);
    fireEvent.keyDown(document, { key: 'Escape' });
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(onConfirm).toHaveBeenCalledOnce();
    expect(onClose).not.toHaveBeenCalled();
    await act(async () => settle());
    expect(onClose).toHaveBeenCalledOnce();
  });
});
