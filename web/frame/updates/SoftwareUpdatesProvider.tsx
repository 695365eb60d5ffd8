import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { appVersion as runningVersion } from '../appConstants';
import { appConfig } from '../config/appConfigStore';
import { remoteFetch } from '../remote/remoteFetch';
import { Button, Modal } from '../ui';
import { openExternalUrl } from './openExternalUrl';
import {
  fetchSoftwareUpdates,
  hasUnreadUpdates,
  initialSoftwareUpdatesState,
  lastSeenReleaseKey,
  latestReleaseDate,
  toIsoDate,
  type SoftwareUpdatesFetchResult,
  type SoftwareUpdatesState,
} from './softwareUpdates';

export interface SoftwareUpdatesContextValue extends SoftwareUpdatesState {
  appVersion: string;
  refetch(): Promise<void>;
  lastSeenReady: boolean;
  hasUnreadAppUpdates: boolean;
  markAppUpdatesSeen(): Promise<void>;
}

const SoftwareUpdatesContext = createContext<SoftwareUpdatesContextValue | null>(null);

/** Where the provider reads the feed and keeps the last seen release date. */
export interface SoftwareUpdatesDeps {
  appVersion: string;
  fetchUpdates(): Promise<SoftwareUpdatesFetchResult>;
  readLastSeen(): Promise<string>;
  writeLastSeen(date: string): Promise<void>;
  openUrl(url: string): Promise<void>;
}

export const defaultSoftwareUpdatesDeps: SoftwareUpdatesDeps = {
  appVersion: runningVersion,
  fetchUpdates: () => fetchSoftwareUpdates(remoteFetch, runningVersion),
  async readLastSeen() {
    try {
      await appConfig.init();
      return toIsoDate(appConfig.get(lastSeenReleaseKey, ''));
    } catch (error) {
      console.warn('[softwareUpdatesLastSeen] read failed:', error);
      return '';
    }
  },
  async writeLastSeen(date) {
    const day = toIsoDate(date);
    if (day === '') return;
    try {
      await appConfig.set(lastSeenReleaseKey, day);
    } catch (error) {
      console.warn('[softwareUpdatesLastSeen] write failed:', error);
    }
  },
  openUrl: openExternalUrl,
};

/**
 * Knows the released versions while the user is signed in: reads the feed once per mount, keeps the
 * unread mark, and blocks the interface with a dialog while a newer mandatory release exists.
 */
export function SoftwareUpdatesProvider({
  children,
  deps = defaultSoftwareUpdatesDeps,
}: {
  children?: ReactNode;
  deps?: SoftwareUpdatesDeps;
}) {
  const [state, setState] = useState<SoftwareUpdatesState>(initialSoftwareUpdatesState);
  const [lastSeen, setLastSeen] = useState('');
  const [lastSeenReady, setLastSeenReady] = useState(false);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    (async () => {
      const seen = await deps.readLastSeen();
      if (!mounted.current) return;
      setLastSeen(seen);
      setLastSeenReady(true);
      setState((current) => ({ ...current, loading: true }));
      const result = await deps.fetchUpdates();
      if (mounted.current) setState({ ...result, loading: false });
    })();
    return () => {
      mounted.current = false;
    };
  }, [deps]);

  const refetch = useCallback(async () => {
    setState((current) => ({ ...current, loading: true }));
    const result = await deps.fetchUpdates();
    if (mounted.current) setState({ ...result, loading: false });
  }, [deps]);

  const displayUpdates = state.displayUpdates;
  const markAppUpdatesSeen = useCallback(async () => {
    const latest = latestReleaseDate(displayUpdates);
    if (latest === undefined) return;
    await deps.writeLastSeen(latest);
    if (mounted.current) setLastSeen(latest);
  }, [deps, displayUpdates]);

  const value = useMemo<SoftwareUpdatesContextValue>(
    () => ({
      ...state,
      appVersion: deps.appVersion,
      refetch,
      lastSeenReady,
      hasUnreadAppUpdates: lastSeenReady && hasUnreadUpdates(state.displayUpdates, lastSeen),
      markAppUpdatesSeen,
    }),
    [state, deps.appVersion, refetch, lastSeenReady, lastSeen, markAppUpdatesSeen],
  );

  const mandatory = state.mandatoryUpdate;
  return (
    <SoftwareUpdatesContext.Provider value={value}>
      {children}
      <Modal
        open={mandatory !== null}
        onClose={() => undefined}
        size="md"
        intent="warning"
        title="Update required"
        description={
          mandatory
            ? `Version ${mandatory.version} must be installed before you can continue. You are on ${deps.appVersion}.`
            : undefined
        }
        closeOnOverlay={false}
        closeOnEscape={false}
        hideClose
        footer={
          <Button
            variant="primary"
            size="md"
            fullWidth
            disabled={!mandatory?.download_url}
            onClick={() => {
              if (mandatory?.download_url) void deps.openUrl(mandatory.download_url);
            }}
          >
            Get update
          </Button>
        }
      >
        {mandatory?.description ? (
          <p className="text-sm leading-relaxed text-[var(--color-text-secondary)]">{mandatory.description}</p>
        ) : null}
      </Modal>
    </SoftwareUpdatesContext.Provider>
  );
}

export function useSoftwareUpdates(): SoftwareUpdatesContextValue {
  const value = useContext(SoftwareUpdatesContext);
  if (value === null) throw new Error('useSoftwareUpdates must be used within SoftwareUpdatesProvider');
  return value;
}
