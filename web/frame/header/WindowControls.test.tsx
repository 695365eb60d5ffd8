import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { WindowControls, type WindowOperations } from './WindowControls';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function fakeWindow(overrides: Partial<WindowOperations> = {}) {
  let maximized = false;
  const ops: WindowOperations = {
    isMaximized: vi.fn(async () => maximized),
    minimize: vi.fn(async () => undefined),
    toggleMaximize: vi.fn(async () => {
      maximized = !maximized;
    }),
    close: vi.fn(async () => undefined),
    ...overrides,
  };
  return ops;
}

describe('WindowControls', () => {
  it('reads the state at mount and after each toggle', async () => {
    const ops = fakeWindow();
    render(<WindowControls windowOps={ops} />);
    await act(async () => undefined);
    fireEvent.click(screen.getByRole('button', { name: 'Maximize' }));
    expect(await screen.findByRole('button', { name: 'Restore' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Restore' }));
    expect(await screen.findByRole('button', { name: 'Maximize' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Minimize' }));
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(ops.minimize).toHaveBeenCalledTimes(1);
    expect(ops.close).toHaveBeenCalledTimes(1);
    expect(ops.isMaximized).toHaveBeenCalledTimes(3);
  });

  it('keeps the buttons as they are when the window refuses, and says so on the console only', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const refuse = async () => {
      throw 'Command plugin:window|toggle_maximize not allowed by ACL';
    };
    const ops = fakeWindow({ toggleMaximize: refuse, minimize: refuse, close: refuse, isMaximized: refuse });
    render(<WindowControls windowOps={ops} />);
    await act(async () => undefined);
    for (const name of ['Maximize', 'Minimize', 'Close']) fireEvent.click(screen.getByRole('button', { name }));
    await act(async () => undefined);
    expect(screen.getByRole('button', { name: 'Maximize' })).toBeTruthy();
    expect(warn.mock.calls.map((call) => call[0])).toEqual([
      'Failed to read maximize state:',
      'Failed to toggle maximize window:',
      'Failed to minimize window:',
      'Failed to close window:',
    ]);
  });
});
