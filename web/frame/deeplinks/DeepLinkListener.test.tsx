import { act, cleanup, render, waitFor } from '@testing-library/react';
import { StrictMode } from 'react';
import { MemoryRouter, useLocation, useNavigate } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createBrowserShell, deepLinkEvent, resetBrowserShell, type BrowserShell } from '../shell';
import { DeepLinkListener, resetDeepLinkStartup } from './DeepLinkListener';
import { clearHandledOAuthLink, deepLinkWindowEvent, type DeepLinkDetail } from './deepLinks';

let shell: BrowserShell;
let shown = '';
let navigateTo: (to: string) => void = () => undefined;

function ShowLocation() {
  const location = useLocation();
  navigateTo = useNavigate();
  shown = location.pathname + location.search;
  return null;
}

function renderListener(start = '/') {
  return render(
    <StrictMode>
      <MemoryRouter initialEntries={[start]}>
        <DeepLinkListener />
        <ShowLocation />
      </MemoryRouter>
    </StrictMode>,
  );
}

const flush = () => act(async () => new Promise((resolve) => setTimeout(resolve, 0)));

function listeners(): number {
  const listens = shell.calls.filter((call) => call.key === 'plugin:event|listen').length;
  const unlistens = shell.calls.filter((call) => call.key === 'plugin:event|unlisten').length;
  return listens - unlistens;
}

beforeEach(() => {
  shell = createBrowserShell();
  window.__ORVANTELIX__ = shell;
  window.__ORVANTELIX_SHELL__ = true;
  resetDeepLinkStartup();
  clearHandledOAuthLink();
});

afterEach(() => {
  cleanup();
  delete window.__ORVANTELIX__;
  delete window.__ORVANTELIX_SHELL__;
  resetBrowserShell();
});

describe('DeepLinkListener', () => {
  it('opens the start-up link once, follows links that arrive later and keeps one subscription', async () => {
    let asked = 0;
    shell.handle('plugin:deep-link|get_current', () => {
      asked += 1;
      return asked === 1 ? ['orvantelix://app/open?next=/trade&symbol=AAPL'] : null;
    });
    const details: DeepLinkDetail[] = [];
    const onEvent = (event: Event) => details.push((event as CustomEvent<DeepLinkDetail>).detail);
    window.addEventListener(deepLinkWindowEvent, onEvent);
    try {
      const view = renderListener('/');
      await waitFor(() => expect(shown).toBe('/trade?symbol=AAPL'));
      await waitFor(() => expect(listeners()).toBe(1));
      expect(asked).toBe(1);
      expect(listeners()).toBe(1);

      await act(async () => shell.emitFromNative(deepLinkEvent, ['orvantelix://app/open?next=/settings']));
      expect(shown).toBe('/settings');
      // The same URL again is not followed a second time.
      await act(async () => shell.emitFromNative(deepLinkEvent, ['orvantelix://app/open?next=/settings']));
      expect(details.map((detail) => detail.pathname)).toEqual(['/trade', '/settings']);

      // A page change keeps the subscription and asks for the start-up links no more.
      expect(listeners()).toBe(1);
      expect(asked).toBe(1);

      view.unmount();
      await flush();
      expect(listeners()).toBe(0);
    } finally {
      window.removeEventListener(deepLinkWindowEvent, onEvent);
    }
  });

  it('leaves the start-up link alone when the user has moved on before it came', async () => {
    let answer: (urls: unknown) => void = () => undefined;
    shell.handle('plugin:deep-link|get_current', () => new Promise((resolve) => (answer = resolve)));
    renderListener('/');
    await waitFor(() => expect(shell.calls.map((call) => call.key)).toContain('plugin:deep-link|get_current'));
    await act(async () => navigateTo('/support'));
    answer(['orvantelix://app/open?next=/trade']);
    await waitFor(() => expect(listeners()).toBe(1));
    expect(shown).toBe('/support');
    // Links arriving later are still followed.
    await act(async () => shell.emitFromNative(deepLinkEvent, ['orvantelix://app/open?next=/trade']));
    expect(shown).toBe('/trade');
  });

  it('subscribes to nothing outside the desktop shell', async () => {
    delete window.__ORVANTELIX_SHELL__;
    const spy = vi.spyOn(shell, 'invoke');
    renderListener('/');
    await flush();
    expect(spy).not.toHaveBeenCalled();
    expect(shown).toBe('/');
  });

  it('warns and goes on when the service cannot be reached', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    renderListener('/');
    await waitFor(() => expect(warn).toHaveBeenCalled());
    expect(warn).toHaveBeenCalledWith('Deep link listener unavailable:', 'Command plugin:deep-link|get_current not found');
    expect(shown).toBe('/');
    warn.mockRestore();
  });
});
