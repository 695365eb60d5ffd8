import toast, { type DefaultToastOptions } from 'react-hot-toast';
import type { Theme } from '../theme';
import { withoutBidiControls } from '../ui/display/shownText';

/** How long a toast stays, in milliseconds. */
export const toastDurationMs = 5000;
/** Stacking order of the toast container. */
export const toastZIndex = 1300;

export interface ToastCallOptions {
  durationMs?: number;
}

function shownText(text: unknown): string {
  if (text === null || text === undefined) return '';
  return withoutBidiControls(String(text)).trim();
}

/** Shows an error toast; answers its id, or "" when the text is empty and nothing was shown. */
export function toastError(text: unknown, options: ToastCallOptions = {}): string {
  const message = shownText(text);
  if (!message) return '';
  return toast.error(message, { duration: options.durationMs ?? toastDurationMs });
}

/** Shows a success toast; answers its id, or "" when the text is empty and nothing was shown. */
export function toastSuccess(text: unknown, options: ToastCallOptions = {}): string {
  const message = shownText(text);
  if (!message) return '';
  return toast.success(message, { duration: options.durationMs ?? toastDurationMs });
}

/** Shows a warning toast; answers its id, or "" when the text is empty and nothing was shown. */
export function toastWarning(text: unknown, options: ToastCallOptions = {}): string {
  const message = shownText(text);
  if (!message) return '';
  return toast(message, { icon: '⚠️', duration: options.durationMs ?? toastDurationMs });
}

/** The look of every toast in a theme: the dark values for "dark", the light ones for any other. */
export function toastOptions(theme: Theme): DefaultToastOptions {
  const dark = theme === 'dark';
  const background = dark ? '#1f1f1f' : '#ffffff';
  return {
    duration: toastDurationMs,
    style: {
      background,
      color: dark ? 'rgba(248, 248, 248, 0.95)' : '#1a1a1a',
      boxShadow: dark ? '0 4px 16px rgba(0, 0, 0, 0.45)' : '0 4px 16px rgba(0, 0, 0, 0.1)',
      fontSize: '12px',
      lineHeight: '1.4',
      maxWidth: '384px',
      borderRadius: '4px',
      padding: '10px 12px',
    },
    error: {
      style: { color: dark ? '#fca5a5' : '#b91c1c' },
      iconTheme: { primary: dark ? '#ef4444' : '#dc2626', secondary: background },
    },
    success: {
      style: {
        color: dark ? '#86efac' : '#15803d',
        border: `1px solid ${dark ? 'rgba(40, 200, 64, 0.4)' : 'rgba(40, 200, 64, 0.35)'}`,
      },
      iconTheme: { primary: dark ? '#28c840' : '#16a34a', secondary: background },
    },
  };
}
