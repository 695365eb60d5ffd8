// Whether the engine behind the hub is reachable, as the run chips and cards show it: from the hub's unclean
// close until a connection opens again no run is shown running, and the time since the loss counts up.
import { useCallback, useEffect, useState, useSyncExternalStore } from 'react';
import { Badge } from '../../frame';
import { formatElapsed } from '../autotrading/bulkDisplay';
import { forwardRunHub } from './hubInstance';

export const engineUnreachableLabel = 'Engine unreachable';

/** What the display needs of the hub. */
export interface EngineLink {
  readonly engineLostAtMs: number | null;
  onLinkChange(listener: () => void): () => void;
}

/** "Engine unreachable for 1m 5s". */
export function engineUnreachableText(lostAtMs: number, now: number): string {
  return `${engineUnreachableLabel} for ${formatElapsed(Math.max(0, now - lostAtMs))}`;
}

/** When the hub's engine was lost, or null; follows the hub. */
export function useEngineLostAt(link: EngineLink = forwardRunHub): number | null {
  const subscribe = useCallback((listener: () => void) => link.onLinkChange(listener), [link]);
  return useSyncExternalStore(subscribe, () => link.engineLostAtMs);
}

/** The current time, ticking every second while `active`. */
export function useSecondsClock(active: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!active) return;
    setNow(Date.now());
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [active]);
  return now;
}

/** The unreachable text with its time since the loss, counting every second. */
export function useEngineUnreachableText(lostAtMs: number | null): string | null {
  const now = useSecondsClock(lostAtMs !== null);
  return lostAtMs === null ? null : engineUnreachableText(lostAtMs, now);
}

/** The state badge of a card whose run the engine no longer answers for. */
export function EngineUnreachableBadge({ lostAtMs }: { lostAtMs: number }) {
  const text = useEngineUnreachableText(lostAtMs);
  return (
    <Badge size="sm" variant="error">
      <span data-testid="engine-unreachable">{text}</span>
    </Badge>
  );
}
