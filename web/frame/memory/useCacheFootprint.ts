import { useEffect, useState } from 'react';
import { measureCacheFootprint, type CacheFootprint } from './footprintSources';
import { cacheFootprintEveryMs } from './memoryStats';

/** The registered caches' footprint, measured now and every 2 s while `active` (without subscribing). */
export function useCacheFootprint(active = true): CacheFootprint {
  const [footprint, setFootprint] = useState<CacheFootprint>(() => measureCacheFootprint());
  useEffect(() => {
    if (!active) return;
    setFootprint(measureCacheFootprint());
    const timer = setInterval(() => setFootprint(measureCacheFootprint()), cacheFootprintEveryMs);
    return () => clearInterval(timer);
  }, [active]);
  return footprint;
}
