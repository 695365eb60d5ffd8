// The packages of a cloud runner and its install log: the dependency events as log rows, and the hook that
// reads them, polled while the cloud page is shown.

import { useCallback, useEffect, useRef, useState } from 'react';
import { errorToMessage, toastError, isObject } from '../../frame';
import { baseLogRow, maxLogRowSeq, mergeLogRowsBySeq, type CloudLogRow } from './cloudEvents';
import { useCloudPageActive } from './cloudPageActive';
import { fetchRunnerDependencies, fetchRunnerDependencyLogs, type CloudRunner } from './cloudRunners';

export interface InstalledPackage {
  name: string;
  version: string;
}

export const packagesIdleRefreshMs = 30_000;
export const packagesInstallingRefreshMs = 5_000;
export const installLogPollMs = 4_000;
export const logPollPageSize = 200;
export const logReloadPageSize = 500;
const summaryCap = 8_000;
const detailFromChars = 120;

const trimmed = (value: unknown) => (typeof value === 'string' ? value.trim() : '');

export function dependencyEventToLogRow(event: unknown): CloudLogRow | undefined {
  if (!isObject(event)) return undefined;
  const base = baseLogRow('deps-log', event);
  const levelText = typeof event.level === 'string' ? event.level.toLowerCase() : '';
  const level: CloudLogRow['level'] = levelText === 'error' ? 'error' : levelText === 'warn' ? 'warn' : 'info';
  const text = trimmed(event.text);
  let summary = trimmed(event.message) || base.eventType;
  if (text !== '' && !summary.includes(text)) summary = summary === '' ? text : `${summary}: ${text}`;
  const pkg = trimmed(event.package);
  if (base.eventType === 'deps_package_ok' && pkg !== '') summary = `Installed ${pkg}`;
  const row: CloudLogRow = { ...base, level, summary: summary.slice(0, summaryCap) };
  if (text.length > detailFromChars) row.detail = text;
  return row;
}

export function dependencyEventsToLogRows(events: unknown): CloudLogRow[] {
  if (!Array.isArray(events)) return [];
  return events.map(dependencyEventToLogRow).filter((row): row is CloudLogRow => row !== undefined);
}

export function installedPackages(answer: unknown): InstalledPackage[] {
  const list = isObject(answer) && Array.isArray(answer.packages) ? answer.packages : [];
  return list
    .filter(isObject)
    .map((entry) => ({
      name: entry.name === undefined || entry.name === null ? '' : String(entry.name).trim(),
      version: entry.version === undefined || entry.version === null ? '' : String(entry.version).trim(),
    }))
    .filter((entry) => entry.name !== '');
}

export interface RunnerDependenciesOptions {
  creds: CloudRunner;
  pollLogs?: boolean;
  pollPackages?: boolean;
  enabled?: boolean;
}

export interface RunnerDependencies {
  packages: InstalledPackage[];
  installing: boolean;
  logRows: CloudLogRow[];
  refreshPackages(): Promise<void>;
  reloadAllLogs(): Promise<void>;
  setInstalling(value: boolean): void;
}

export function useRunnerDependencies({
  creds,
  pollLogs = false,
  pollPackages = false,
  enabled = true,
}: RunnerDependenciesOptions): RunnerDependencies {
  const pageActive = useCloudPageActive();
  const active = enabled && pageActive;
  const [packages, setPackages] = useState<InstalledPackage[]>([]);
  const [installing, setInstalling] = useState(false);
  const [logRows, setLogRows] = useState<CloudLogRow[]>([]);
  const credsRef = useRef(creds);
  credsRef.current = creds;
  const highestSeq = useRef(0);
  const rowsRef = useRef<CloudLogRow[]>([]);
  const packagesBusy = useRef(false);
  const logsBusy = useRef(false);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const refreshPackages = useCallback(async () => {
    if (packagesBusy.current) return;
    packagesBusy.current = true;
    try {
      const answer = await fetchRunnerDependencies(credsRef.current);
      if (!mounted.current) return;
      setPackages(installedPackages(answer));
      setInstalling(isObject(answer) && Boolean(answer.installing));
    } catch (error) {
      if (mounted.current) toastError(errorToMessage(error, 'Could not load dependencies.'));
    } finally {
      packagesBusy.current = false;
    }
  }, []);

  const readNewLogs = useCallback(async () => {
    if (logsBusy.current) return;
    logsBusy.current = true;
    try {
      const page = await fetchRunnerDependencyLogs(credsRef.current, highestSeq.current, logPollPageSize);
      if (!mounted.current) return;
      const rows = dependencyEventsToLogRows(isObject(page) ? page.events : undefined);
      if (rows.length > 0) {
        const merged = mergeLogRowsBySeq(rowsRef.current, rows);
        rowsRef.current = merged;
        highestSeq.current = maxLogRowSeq(merged);
        setLogRows(merged);
      }
      const latest = isObject(page) ? page.latest_seq : undefined;
      if (typeof latest === 'number' && Number.isFinite(latest) && latest > highestSeq.current) highestSeq.current = latest;
    } catch {
      // the next poll tries again
    } finally {
      logsBusy.current = false;
    }
  }, []);

  const reloadAllLogs = useCallback(async () => {
    if (logsBusy.current) return;
    logsBusy.current = true;
    try {
      const page = await fetchRunnerDependencyLogs(credsRef.current, 0, logReloadPageSize);
      if (!mounted.current) return;
      const rows = dependencyEventsToLogRows(isObject(page) ? page.events : undefined);
      rowsRef.current = rows;
      highestSeq.current = maxLogRowSeq(rows);
      setLogRows(rows);
    } catch {
      // the next poll tries again
    } finally {
      logsBusy.current = false;
    }
  }, []);

  const endpointId = creds.endpoint_id;
  useEffect(() => {
    if (active) void refreshPackages();
  }, [active, endpointId, refreshPackages]);

  useEffect(() => {
    if (!active || !pollLogs) return;
    let stopped = false;
    void reloadAllLogs();
    const timer = setInterval(() => {
      if (!stopped) void readNewLogs();
    }, installLogPollMs);
    return () => {
      stopped = true;
      clearInterval(timer);
    };
  }, [active, pollLogs, endpointId, reloadAllLogs, readNewLogs]);

  const firstPackagesPoll = useRef(true);
  useEffect(() => {
    if (!active || !pollPackages) {
      firstPackagesPoll.current = true;
      return;
    }
    if (firstPackagesPoll.current) {
      firstPackagesPoll.current = false;
      void refreshPackages();
    }
    const timer = setInterval(
      () => void refreshPackages(),
      installing ? packagesInstallingRefreshMs : packagesIdleRefreshMs,
    );
    return () => clearInterval(timer);
  }, [active, pollPackages, installing, endpointId, refreshPackages]);

  return { packages, installing, logRows, refreshPackages, reloadAllLogs, setInstalling };
}
