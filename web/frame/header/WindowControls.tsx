import { useEffect, useState } from 'react';
import { windowIsMaximized, windowMinimize, windowToggleMaximize } from '../shell';
import { closeAppWindow } from './closeWindow';
import './windowControls.css';

export interface WindowOperations {
  isMaximized(): Promise<boolean>;
  minimize(): Promise<void>;
  toggleMaximize(): Promise<void>;
  close(): Promise<void>;
}

const currentWindow: WindowOperations = {
  isMaximized: windowIsMaximized,
  minimize: windowMinimize,
  toggleMaximize: windowToggleMaximize,
  // Pending saves are written first.
  close: () => closeAppWindow(),
};

const iconProps = {
  width: 14,
  height: 14,
  viewBox: '0 0 14 14',
  fill: 'none',
  stroke: 'currentColor',
  strokeWidth: 1.6,
  'aria-hidden': true,
} as const;

/** Minimise, maximise or restore, and close of the window the interface runs in. */
export function WindowControls({ windowOps = currentWindow }: { windowOps?: WindowOperations }) {
  const [isMaximized, setMaximized] = useState(false);

  useEffect(() => {
    let mounted = true;
    windowOps.isMaximized().then(
      (value) => {
        if (mounted) setMaximized(value);
      },
      (error: unknown) => console.warn('Failed to read maximize state:', error),
    );
    return () => {
      mounted = false;
    };
  }, [windowOps]);

  const minimize = () => {
    windowOps.minimize().catch((error: unknown) => console.warn('Failed to minimize window:', error));
  };
  const toggleMaximize = async () => {
    try {
      await windowOps.toggleMaximize();
      setMaximized(await windowOps.isMaximized());
    } catch (error) {
      console.warn('Failed to toggle maximize window:', error);
    }
  };
  const close = () => {
    windowOps.close().catch((error: unknown) => console.warn('Failed to close window:', error));
  };

  return (
    <div className="orv-window-controls" data-no-drag="">
      <button type="button" aria-label="Minimize" className="orv-window-button" onClick={minimize}>
        <svg {...iconProps}>
          <path d="M2 7h10" />
        </svg>
      </button>
      <button
        type="button"
        aria-label={isMaximized ? 'Restore' : 'Maximize'}
        className="orv-window-button"
        onClick={() => void toggleMaximize()}
      >
        {isMaximized ? (
          <svg {...iconProps}>
            <rect x="2" y="4" width="8" height="8" />
            <path d="M4 4V2h8v8h-2" />
          </svg>
        ) : (
          <svg {...iconProps}>
            <rect x="2" y="2" width="10" height="10" />
          </svg>
        )}
      </button>
      <button type="button" aria-label="Close" className="orv-window-button orv-window-button--close" onClick={close}>
        <svg {...iconProps}>
          <path d="M2.5 2.5l9 9M11.5 2.5l-9 9" />
        </svg>
      </button>
    </div>
  );
}
