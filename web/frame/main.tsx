import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { appConfig } from './config/appConfigStore';
import { AppToaster } from './errors';
import { listenForCloseRequests } from './header/closeWindow';
import { postClientLog } from './failures/clientLog';
import { AppRouter } from './layout/AppRouter';
import { ThemeProvider, reportThemeToShell } from './theme';
import './styles.css';

// Once per page load, before anything renders; its outcome does not matter here.
void postClientLog('Client connected', 'AppLifecycle', 'info');

if (import.meta.env.MODE === 'e2e') void import('./testHooks');

// A close of the window from outside the page waits for the page's pending saves.
listenForCloseRequests().catch((error: unknown) => console.warn('Failed to listen for close requests:', error));

// The first frames, before the saved theme has been read, use the default theme's tokens.
if (!document.documentElement.hasAttribute('data-theme')) document.documentElement.setAttribute('data-theme', 'dark');

const root = document.getElementById('root');
if (!root) throw new Error('The page has no #root element');

createRoot(root).render(
  <StrictMode>
    <ThemeProvider defaultTheme="dark" configStore={appConfig} onThemeApplied={reportThemeToShell}>
      <AppToaster />
      <AppRouter />
    </ThemeProvider>
  </StrictMode>,
);
