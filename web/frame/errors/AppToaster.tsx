import { cloneElement, isValidElement, useMemo, type ReactElement } from 'react';
import { ToastBar, Toaster } from 'react-hot-toast';
import { useTheme } from '../theme';
import { toastOptions, toastZIndex } from './toasts';

const containerStyle = { top: 60, right: 12, zIndex: toastZIndex } as const;

/** The one toast container of the interface, in the current theme's look. */
export function AppToaster() {
  const { theme } = useTheme();
  const options = useMemo(() => toastOptions(theme), [theme]);
  // A new container per theme, so that toasts already shown take the new look too.
  return (
    <Toaster key={theme} position="top-right" containerStyle={containerStyle} toastOptions={options}>
      {(shown) => (
        <ToastBar toast={shown}>
          {({ icon, message }) => (
            <>
              {icon}
              {/* A long text is cut to a few lines inside the bubble; the whole text is the tooltip. */}
              {typeof shown.message === 'string' && isValidElement(message)
                ? cloneElement(message as ReactElement<{ title?: string; className?: string }>, {
                    title: shown.message,
                    className: 'orv-toast-message',
                  })
                : message}
            </>
          )}
        </ToastBar>
      )}
    </Toaster>
  );
}
