import { useEffect, useRef } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { isInsideShell } from '../shell';
import { deepLinkWindowEvent, handleDeepLinkUrls, type DeepLinkDetail, type DeepLinkTarget } from './deepLinks';

type DeepLinkService = typeof import('./deepLinkService');

export interface DeepLinkListenerDeps {
  insideShell(): boolean;
  loadService(): Promise<Pick<DeepLinkService, 'getCurrent' | 'onOpenUrl'>>;
}

const defaultDeps: DeepLinkListenerDeps = {
  insideShell: isInsideShell,
  loadService: () => import('./deepLinkService'),
};

// The URLs the application was started with are asked for once per page: the shell reports them only
// once per process, and a later set-up must not handle them again.
interface StartupQuery {
  answer: Promise<unknown>;
  startLocation: string;
  consumed: boolean;
}
let startupQuery: StartupQuery | null = null;

/** Forgets the start-up query (tests). */
export function resetDeepLinkStartup(): void {
  startupQuery = null;
}

function announce(detail: DeepLinkDetail): void {
  window.dispatchEvent(new CustomEvent<DeepLinkDetail>(deepLinkWindowEvent, { detail }));
}

/**
 * Follows the deep links handed to the application, inside the desktop shell only. One subscription
 * lives as long as the listener, so no URL arriving during a page change is lost; the start-up URLs are
 * handled when the user is still where the interface started.
 */
export function DeepLinkListener({ deps = defaultDeps }: { deps?: DeepLinkListenerDeps }) {
  const navigate = useNavigate();
  const location = useLocation();
  const here = useRef('');
  here.current = location.pathname + location.search;
  const navigateRef = useRef(navigate);
  navigateRef.current = navigate;

  useEffect(() => {
    if (!deps.insideShell()) return;
    let cancelled = false;
    let unsubscribe: (() => Promise<void>) | null = null;
    const target: DeepLinkTarget = {
      location: () => here.current,
      navigate: (to, options) => void navigateRef.current(to, options),
      announce,
    };
    const handle = (urls: unknown) => {
      if (!cancelled) handleDeepLinkUrls(urls, target);
    };

    (async () => {
      const service = await deps.loadService();
      if (cancelled) return;
      startupQuery ??= { answer: service.getCurrent(), startLocation: here.current, consumed: false };
      const query = startupQuery;
      const started = await query.answer;
      if (cancelled) return;
      if (!query.consumed) {
        query.consumed = true;
        if (Array.isArray(started) && started.length > 0 && here.current === query.startLocation) handle(started);
      }
      const stop = await service.onOpenUrl(handle);
      if (cancelled) {
        await stop();
        return;
      }
      unsubscribe = stop;
    })().catch((error: unknown) => {
      if (!cancelled) console.warn('Deep link listener unavailable:', error);
    });

    return () => {
      cancelled = true;
      if (unsubscribe) void unsubscribe().catch(() => undefined);
    };
  }, [deps]);

  return null;
}
