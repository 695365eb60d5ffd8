// The Terminal tab's view: an xterm.js emulator fitted to its layer and bound to one native shell session.

import { FitAddon } from '@xterm/addon-fit';
import { Terminal } from '@xterm/xterm';
import '@xterm/xterm/css/xterm.css';
import { useEffect, useRef } from 'react';
import { isDesktopShell } from '../../workspace';
import { TerminalSession, type TerminalSessionDeps, shellTerminalDeps } from './terminalSession';

export const terminalOutsideShellMessage =
  'The integrated terminal is available in the Orvantelix desktop app and opens in your workspace folder on disk. Install or launch the desktop app to use it here.';

const background = '#0d1117';

export interface IdeTerminalViewProps {
  /** The bottom panel is expanded and the Terminal tab is active. */
  visible: boolean;
  /** The chosen shell; absent outside the desktop shell. */
  shellId?: string;
  deps?: TerminalSessionDeps;
}

export function IdeTerminalView({ visible, shellId, deps = shellTerminalDeps }: IdeTerminalViewProps) {
  const inShell = isDesktopShell();
  const element = useRef<HTMLDivElement>(null);
  const session = useRef<TerminalSession | null>(null);
  const visibleNow = useRef(visible);
  visibleNow.current = visible;

  useEffect(() => {
    const host = element.current;
    if (!inShell || host === null) return;
    const terminal = new Terminal({
      cursorBlink: true,
      fontSize: 12,
      fontFamily: 'Consolas, "Cascadia Mono", "Courier New", monospace',
      theme: { background, foreground: '#c9d1d9', cursor: '#58a6ff' },
    });
    const fit = new FitAddon();
    terminal.loadAddon(fit);
    terminal.open(host);
    const current = new TerminalSession(
      {
        get rows() {
          return terminal.rows;
        },
        get cols() {
          return terminal.cols;
        },
        get width() {
          return host.clientWidth;
        },
        write: (data, parsed) => terminal.write(data, parsed),
        fit: () => fit.fit(),
        focus: () => terminal.focus(),
      },
      shellId,
      deps,
    );
    session.current = current;
    current.setVisible(visibleNow.current);

    const focus = () => terminal.focus();
    host.addEventListener('mousedown', focus);
    const observer = new ResizeObserver((entries) => {
      const box = entries[entries.length - 1]?.contentRect;
      if (box) current.observe(box.width, box.height);
    });
    observer.observe(host);
    const typed = terminal.onData((data) => current.input(data));
    void current.start();

    return () => {
      session.current = null;
      host.removeEventListener('mousedown', focus);
      observer.disconnect();
      typed.dispose();
      current.dispose();
      terminal.dispose();
    };
  }, [inShell, shellId, deps]);

  useEffect(() => {
    session.current?.setVisible(visible);
  }, [visible]);

  if (!inShell) {
    return (
      <div className="flex h-full items-center justify-center p-4 text-center text-xs text-text-tertiary">
        {terminalOutsideShellMessage}
      </div>
    );
  }
  return <div ref={element} data-testid="ide-terminal" className="h-full w-full p-1" style={{ background }} />;
}

export default IdeTerminalView;
