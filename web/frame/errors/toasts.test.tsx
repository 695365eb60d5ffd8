import { act, cleanup, render, screen } from '@testing-library/react';
import toast from 'react-hot-toast';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { memoryColorModeStore, ThemeProvider } from '../theme';
import { AppToaster } from './AppToaster';
import { toastError, toastOptions, toastSuccess } from './toasts';

beforeEach(() => {
  vi.stubGlobal('matchMedia', () => ({ matches: false, addEventListener() {}, removeEventListener() {} }));
});
afterEach(() => {
  act(() => toast.remove());
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('toastError and toastSuccess', () => {
  it.each([[undefined], [null], [''], ['   \n ']])('show nothing for %j and answer an empty id', (text) => {
    render(<AppToaster />);
    expect(toastError(text)).toBe('');
    expect(toastSuccess(text)).toBe('');
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('show the trimmed text unchanged and answer the id', () => {
    render(<AppToaster />);
    let id = '';
    act(() => {
      id = toastError('  at market close  ');
    });
    expect(id).not.toBe('');
    expect(screen.getByText('at market close')).toBeTruthy();
    act(() => {
      toastSuccess(42);
    });
    expect(screen.getByText('42')).toBeTruthy();
  });

  it('keep a toast for the given duration', () => {
    vi.useFakeTimers();
    render(<AppToaster />);
    act(() => {
      toastError('Order failed', { durationMs: 10000 });
      toastSuccess('Saved');
    });
    // A toast leaves the list one second after its duration ends.
    const advance = (ms: number) => {
      for (let done = 0; done < ms; done += 100) act(() => vi.advanceTimersByTime(100));
    };
    advance(6500);
    expect(screen.queryByText('Saved')).toBeNull();
    expect(screen.getByText('Order failed')).toBeTruthy();
    advance(3400);
    expect(screen.getByText('Order failed')).toBeTruthy();
    advance(1700);
    expect(screen.queryByText('Order failed')).toBeNull();
  });
});

describe('AppToaster', () => {
  it.each([
    ['dark', 'rgb(31, 31, 31)', 'rgb(252, 165, 165)'],
    ['light', 'rgb(255, 255, 255)', 'rgb(185, 28, 28)'],
  ] as const)('draws toasts in the %s look at the top right', async (theme, background, errorText) => {
    const store = memoryColorModeStore({ default_color_mode: theme });
    render(
      <ThemeProvider defaultTheme="dark" configStore={store}>
        <AppToaster />
      </ThemeProvider>,
    );
    await act(async () => {});
    act(() => {
      toastError('Nope');
    });
    const bubble = screen.getByText('Nope').parentElement!;
    expect(bubble.style.background).toBe(background);
    expect(bubble.style.color).toBe(errorText);
    const container = bubble.closest('div[style*="z-index"]') as HTMLElement;
    expect(container.style.zIndex).toBe('1300');
    expect(container.style.top).toBe('60px');
    expect(container.style.right).toBe('12px');
  });
});

describe('toastOptions', () => {
  it('uses the light look for any theme but dark', () => {
    expect(toastOptions('light' as never)).toEqual(toastOptions('sepia' as never));
    expect(toastOptions('dark').style?.background).toBe('#1f1f1f');
    expect(toastOptions('dark').success?.iconTheme).toEqual({ primary: '#28c840', secondary: '#1f1f1f' });
    expect(toastOptions('light').error?.iconTheme).toEqual({ primary: '#dc2626', secondary: '#ffffff' });
  });
});

describe('long and bidirectional texts', () => {
  it('show a long text cut to its bubble with the whole text as tooltip, without bidirectional controls', () => {
    render(<AppToaster />);
    const long = `Your account is locked \u202Egnp.exe\u202C ${'x'.repeat(3000)}`;
    act(() => {
      toastError(long);
    });
    const message = screen.getByRole('status');
    const shown = `Your account is locked gnp.exe ${'x'.repeat(3000)}`;
    expect(message.textContent).toBe(shown);
    expect(message.getAttribute('title')).toBe(shown);
    expect(message.className).toContain('orv-toast-message');
  });
});
