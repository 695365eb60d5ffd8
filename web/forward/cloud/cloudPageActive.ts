// The gate of every poll and socket of the cloud page: its route is shown and the window is visible.

import { useEffect, useState } from 'react';
import { useInRouterContext, useLocation } from 'react-router';
import { cloudPageRoute } from './cloudRunners';

const routeOf = (path: string) => path.replace(/\/+$/, '') || '/';

/** True when the current path, without trailing "/", is the cloud page's route. */
export function isCloudRoute(path: string = typeof window === 'undefined' ? '' : window.location.pathname): boolean {
  return routeOf(path) === cloudPageRoute;
}

const documentVisible = () => typeof document === 'undefined' || document.visibilityState === 'visible';

export function useDocumentVisible(): boolean {
  const [visible, setVisible] = useState(documentVisible);
  useEffect(() => {
    const update = () => setVisible(documentVisible());
    update();
    document.addEventListener('visibilitychange', update);
    return () => document.removeEventListener('visibilitychange', update);
  }, []);
  return visible;
}

function useRouterPath(): string {
  return useLocation().pathname;
}

function useWindowPath(): string {
  return typeof window === 'undefined' ? '' : window.location.pathname;
}

/** True while the cloud page's route is shown and the document is visible. */
export function useCloudPageActive(): boolean {
  // Inside the router the path follows navigation; a page mounted outside one (a test page) reads the address.
  const path = (useInRouterContext() ? useRouterPath : useWindowPath)();
  const visible = useDocumentVisible();
  return isCloudRoute(path) && visible;
}
