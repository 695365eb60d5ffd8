import { useEffect, useState } from 'react';
import { OhlcCacheStore, ohlcCacheFootprint, type OhlcCacheFootprint } from '../../markets';
import { cacheFootprintEveryMs } from './memoryStats';

/** The candle cache's footprint, measured now and every 2 s while `active` (without subscribing). */
export function useCacheFootprint(active = true): OhlcCacheFootprint {
  const measure = () => ohlcCacheFootprint(OhlcCacheStore.getState().cache);
  const [footprint, setFootprint] = useState<OhlcCacheFootprint>(measure);
  useEffect(() => {
    if (!active) return;
    setFootprint(measure());
    const timer = setInterval(() => setFootprint(measure()), cacheFootprintEveryMs);
    return () => clearInterval(timer);
  }, [active]);
  return footprint;
}
