// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import {
  browserShell,
  clearAllBrowsingData,
  closeWindow,
  createBrowserShell,
  createWebviewWindow,
  getAllWindows,
  invoke,
  listen,
  onWebviewWindowError,
  resetBrowserShell,
  type WebviewWindowFailure,
  type WebviewWindowOptions,
} from './index';
import { installWindowServicesDouble } from './testing/windowServices';

afterEach(() => {
  delete window.__ORVANTELIX__;
  delete window.__ORVANTELIX_SHELL__;
  resetBrowserShell();
});

const signIn: WebviewWindowOptions = {
  url: 'https://broker.example/oauth/authorize?client_id=abc',
  title: 'Alpaca — connect account',
  width: 1024,
  height: 880,
  minWidth: 520,
  minHeight: 620,
  center: true,
  resizable: true,
  decorations: true,
  focus: true,
  dataDirectory: 'alpaca-oauth/alpaca-oauth-1',
  dataStoreIdentifier: [...Array(16).keys()],
};

describe('window calls', () => {
  it('send the shell contract keys and arguments', async () => {
    const shell = createBrowserShell();
    window.__ORVANTELIX__ = shell;
    window.__ORVANTELIX_SHELL__ = true;
    shell.handle('plugin:webview|create_webview_window', () => null);
    shell.handle('plugin:window|get_all_windows', () => ['main', 7, 'alpaca-oauth-1', null]);
    shell.handle('plugin:window|close', () => null);
    shell.handle('plugin:webview|clear_all_browsing_data', () => null);

    await expect(createWebviewWindow('alpaca-oauth-1', signIn)).resolves.toBeUndefined();
    await expect(getAllWindows()).resolves.toEqual(['main', 'alpaca-oauth-1']);
    await closeWindow('alpaca-oauth-1');
    await clearAllBrowsingData('alpaca-oauth-1');
    await clearAllBrowsingData();

    expect(shell.calls).toEqual([
      { key: 'plugin:webview|create_webview_window', args: { ...signIn, label: 'alpaca-oauth-1' } },
      { key: 'plugin:window|get_all_windows', args: {} },
      { key: 'plugin:window|close', args: { label: 'alpaca-oauth-1' } },
      { key: 'plugin:webview|clear_all_browsing_data', args: { label: 'alpaca-oauth-1' } },
      { key: 'plugin:webview|clear_all_browsing_data', args: {} },
    ]);
  });

  it('answer an empty list when the shell answers something else', async () => {
    browserShell().handle('plugin:window|get_all_windows', () => null);
    await expect(getAllWindows()).resolves.toEqual([]);
  });
});

describe('the window services double', () => {
  it('makes, lists, refuses and closes windows as the shell does', async () => {
    const double = installWindowServicesDouble(browserShell());
    const failures: WebviewWindowFailure[] = [];
    const unlisten = await onWebviewWindowError((f) => failures.push(f));

    await createWebviewWindow('alpaca-oauth-1', signIn);
    expect(double.windows.get('alpaca-oauth-1')).toEqual(signIn);
    await expect(getAllWindows()).resolves.toEqual(['main', 'alpaca-oauth-1']);

    await expect(createWebviewWindow('alpaca-oauth-1', signIn)).rejects.toBe(
      'a window with the label alpaca-oauth-1 already exists',
    );
    await expect(createWebviewWindow('x', { url: 'file:///etc/passwd' })).rejects.toBe(
      'invalid arguments for command plugin:webview|create_webview_window: key url: expected an http or https address',
    );
    expect(failures.map((f) => f.label)).toEqual(['alpaca-oauth-1', 'x']);

    await clearAllBrowsingData('alpaca-oauth-1');
    expect(double.cleared).toEqual(['alpaca-oauth-1']);
    await closeWindow('alpaca-oauth-1');
    await expect(closeWindow('alpaca-oauth-1')).rejects.toBe('window not found: alpaca-oauth-1');
    await expect(getAllWindows()).resolves.toEqual(['main']);

    await unlisten();
    await expect(createWebviewWindow('main', signIn)).rejects.toBeTypeOf('string');
    expect(failures).toHaveLength(2);
  });

  it('keeps the state of the page own window', async () => {
    const double = installWindowServicesDouble(browserShell());
    await expect(invoke('plugin:window|is_maximized')).resolves.toBe(false);
    await invoke('plugin:window|toggle_maximize');
    await expect(invoke('plugin:window|is_maximized')).resolves.toBe(true);
    await invoke('plugin:window|toggle_maximize');
    expect(double.maximized).toBe(false);
    await invoke('plugin:window|minimize');
    expect(double.minimized).toBe(true);
  });

  it('answers the launch links once and raises later ones as the event', async () => {
    const double = installWindowServicesDouble(browserShell(), {
      launchUrls: ['orvantelix://app/open?next=/trade'],
    });
    await expect(invoke('plugin:deep-link|get_current')).resolves.toEqual(['orvantelix://app/open?next=/trade']);
    await expect(invoke('plugin:deep-link|get_current')).resolves.toBeNull();

    const seen: unknown[] = [];
    await listen('deep-link://new-url', (e) => void seen.push(e.payload));
    double.openUrls([]);
    double.openUrls(['orvantelix://app/open?next=/account&alpaca_oauth=success']);
    expect(seen).toEqual([['orvantelix://app/open?next=/account&alpaca_oauth=success']]);
  });
});
