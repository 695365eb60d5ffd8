import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { OrvantelixWorkspaceFolderModal, WORKSPACE_FOLDER_MODAL_TEXTS as texts } from './OrvantelixWorkspaceFolderModal';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function show(
  options: { folder?: string; desktop?: boolean; loadDisabled?: boolean; reveal?: () => Promise<unknown> } = {},
) {
  const alerts: string[] = [];
  const calls = {
    onClose: vi.fn(),
    onSaveToFolder: vi.fn(async () => true),
    onLoadFromFolder: vi.fn(async () => false),
    reveal: vi.fn(options.reveal ?? (async () => null)),
  };
  render(
    <OrvantelixWorkspaceFolderModal
      open
      onClose={calls.onClose}
      workspaceRootPath={options.folder ?? ''}
      onSaveToFolder={calls.onSaveToFolder}
      onLoadFromFolder={calls.onLoadFromFolder}
      loadFromFolderDisabled={options.loadDisabled ?? false}
      services={{
        fs: { revealItemInDir: calls.reveal },
        isDesktopShell: () => options.desktop ?? true,
        alert: (m) => alerts.push(m),
      }}
    />,
  );
  return { alerts, calls };
}

const button = (name: string) => screen.getByRole('button', { name });

describe('OrvantelixWorkspaceFolderModal', () => {
  it('shows its texts; the reveal needs a folder and the desktop app', () => {
    show();
    expect(screen.getByText(texts.title)).toBeTruthy();
    expect(screen.getByText(texts.description)).toBeTruthy();
    expect(screen.getByText(texts.noFolder)).toBeTruthy();
    expect(button('Show in File Manager')).toHaveProperty('disabled', true);
    expect(button('Show in File Manager').title).toBe('Choose a folder first');
    cleanup();
    show({ folder: ' /home/u/ws ', desktop: false, loadDisabled: true });
    expect(screen.getByText('/home/u/ws')).toBeTruthy();
    expect(button('Show in File Manager').title).toBe('Available in the desktop app');
    expect(button('Pick a Workspace Folder…')).toHaveProperty('disabled', true);
    expect(button('Pick a Workspace Folder…').title).toBe(texts.loadDisabled);
  });

  it('reveals the trimmed folder, and says so when it cannot', async () => {
    const ok = show({ folder: ' /home/u/ws/ ' });
    fireEvent.click(button('Show in File Manager'));
    expect(await screen.findByRole('button', { name: 'Show in File Manager' })).toBeTruthy();
    expect(ok.calls.reveal).toHaveBeenCalledWith('/home/u/ws/');
    cleanup();
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const failing = show({ folder: '/home/u/ws', reveal: async () => Promise.reject('No file manager is installed') });
    fireEvent.click(button('Show in File Manager'));
    await vi.waitFor(() => expect(failing.alerts).toEqual(['Could not open folder.\n\nNo file manager is installed']));
  });

  it('closes when an action is done and stays open when it is refused', async () => {
    const { calls } = show({ folder: '/home/u/ws' });
    fireEvent.click(button('Pick a Workspace Folder…'));
    await vi.waitFor(() => expect(calls.onLoadFromFolder).toHaveBeenCalled());
    expect(calls.onClose).not.toHaveBeenCalled();
    fireEvent.click(button('Save to New Folder…'));
    await vi.waitFor(() => expect(calls.onClose).toHaveBeenCalledTimes(1));
  });
});
