import { useMemo } from 'react';
import { Toaster } from 'react-hot-toast';
import { useTheme } from '../theme';
import { toastOptions, toastZIndex } from './toasts';

const containerStyle = { top: 60, right: 12, zIndex: toastZIndex } as const;

/** The one toast container of the interface, in the current theme's look. */
export function AppToaster() {
  const { theme } = useTheme();
  const options = useMemo(() => toastOptions(theme), [theme]);
  // A new container per theme, so that toasts already shown take the new look too.
  return <Toaster key={theme} position="top-right" containerStyle={containerStyle} toastOptions={options} />;
}
