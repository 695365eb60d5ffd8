import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Modal, type ModalProps } from './Modal';

afterEach(cleanup);

function renderModal(props: Partial<ModalProps> = {}) {
  const onClose = vi.fn();
  const view = render(
    <Modal open onClose={onClose} title="Delete strategy" description="This cannot be undone" {...props}>
      <input aria-label="Name" />
    </Modal>,
  );
  return { onClose, ...view };
}

const overlayOf = () => screen.getByRole('dialog').parentElement!;
const clickOn = (element: Element) => {
  fireEvent.mouseDown(element);
  fireEvent.click(element);
};

describe('Modal', () => {
  it('takes the focus from what lies behind it as it opens, but leaves a field of its own that asks for it', () => {
    const behind = document.createElement('textarea');
    document.body.append(behind);
    try {
      behind.focus();
      const view = render(<Modal open={false} onClose={vi.fn()} title="x" />);
      expect(document.activeElement).toBe(behind);
      view.rerender(<Modal open onClose={vi.fn()} title="x" />);
      expect(document.activeElement).not.toBe(behind);
      view.rerender(<Modal open={false} onClose={vi.fn()} title="x" />);
      behind.focus();
      view.rerender(
        <Modal open onClose={vi.fn()} title="x">
          <input aria-label="Key" autoFocus />
        </Modal>,
      );
      expect(document.activeElement).toBe(screen.getByLabelText('Key'));
    } finally {
      behind.remove();
    }
  });

  it('renders nothing and locks nothing while closed', () => {
    const onClose = vi.fn();
    render(<Modal open={false} onClose={onClose} title="x" />);
    expect(screen.queryByRole('dialog')).toBeNull();
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(onClose).not.toHaveBeenCalled();
    expect(document.body.style.overflow).toBe('');
  });

  it('renders into the body, labelled by its title', () => {
    const { container } = renderModal();
    const dialog = screen.getByRole('dialog', { name: 'Delete strategy' });
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    expect(container.contains(dialog)).toBe(false);
    expect(document.body.contains(dialog)).toBe(true);
    expect(screen.getByText('This cannot be undone').tagName).toBe('P');
  });

  it('closes on Escape anywhere, also inside its own text field', () => {
    const { onClose } = renderModal();
    fireEvent.keyDown(screen.getByLabelText('Name'), { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.keyDown(document.body, { key: 'Enter' });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('closes on a click on the overlay but not on a click inside the panel', () => {
    const { onClose } = renderModal();
    clickOn(screen.getByLabelText('Name'));
    clickOn(screen.getByRole('dialog'));
    expect(onClose).not.toHaveBeenCalled();
    // A press that starts in the panel and ends on the overlay is a text selection, not a close.
    fireEvent.mouseDown(screen.getByLabelText('Name'));
    fireEvent.click(overlayOf());
    expect(onClose).not.toHaveBeenCalled();
    clickOn(overlayOf());
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('closes through its close button', () => {
    const { onClose } = renderModal();
    fireEvent.click(screen.getByRole('button', { name: 'Close modal' }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('can be closed only by its own content when overlay, Escape and the close button are off', () => {
    function Forced() {
      const [open, setOpen] = useState(true);
      return (
        <Modal open={open} onClose={() => setOpen(false)} closeOnOverlay={false} closeOnEscape={false} hideClose>
          <button onClick={() => setOpen(false)}>Update now</button>
        </Modal>
      );
    }
    render(<Forced />);
    expect(screen.queryByRole('button', { name: 'Close modal' })).toBeNull();
    fireEvent.keyDown(document, { key: 'Escape' });
    clickOn(overlayOf());
    expect(screen.queryByRole('dialog')).not.toBeNull();
    fireEvent.click(screen.getByText('Update now'));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('stacks: one Escape closes both, and the page scrolls again only when the last one closes', () => {
    function Two() {
      const [first, setFirst] = useState(true);
      const [second, setSecond] = useState(true);
      return (
        <>
          <button onClick={() => setFirst(true)}>open first</button>
          <Modal open={first} onClose={() => setFirst(false)} title="First" />
          <Modal open={second} onClose={() => setSecond(false)} title="Second" closeOnEscape={false} />
        </>
      );
    }
    render(<Two />);
    expect(screen.getAllByRole('dialog')).toHaveLength(2);
    expect(document.body.style.overflow).toBe('hidden');

    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.getAllByRole('dialog')).toHaveLength(1);
    expect(document.body.style.overflow).toBe('hidden');

    fireEvent.click(screen.getByRole('button', { name: 'open first' }));
    expect(screen.getAllByRole('dialog')).toHaveLength(2);
    const closeButtons = screen.getAllByRole('button', { name: 'Close modal' });
    fireEvent.click(closeButtons[1]!);
    expect(screen.getAllByRole('dialog')).toHaveLength(1);
    expect(document.body.style.overflow).toBe('hidden');
    fireEvent.click(closeButtons[0]!);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.body.style.overflow).toBe('');
  });

  it('closes both stacked dialogs on one Escape when both allow it, and releases the lock on unmount', () => {
    const a = vi.fn();
    const b = vi.fn();
    const { unmount } = render(
      <>
        <Modal open onClose={a} />
        <Modal open onClose={b} />
      </>,
    );
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(a).toHaveBeenCalledTimes(1);
    expect(b).toHaveBeenCalledTimes(1);
    unmount();
    expect(document.body.style.overflow).toBe('');
  });

  it('sets the overflow back to the default, not to an earlier value', () => {
    document.body.style.overflow = 'scroll';
    const { unmount } = renderModal();
    expect(document.body.style.overflow).toBe('hidden');
    unmount();
    expect(document.body.style.overflow).toBe('');
  });
});
