// Timeframe codes: the interface's codes ("D1", "1h" …) and the broker form the engine's routes take.

const brokerForms: Record<string, string> = {
  d1: '1D',
  d: '1D',
  '1d': '1D',
  '1h': '1Hour',
  '4h': '4Hour',
  '1w': '1Week',
  '1m': '1Min',
  '5m': '5Min',
  '15m': '15Min',
  '30m': '30Min',
};

/** The broker form of a timeframe code; an unknown code passes through trimmed, a non-text gives "1D". */
export function normalizeTimeframe(code: unknown): string {
  if (typeof code !== 'string') return '1D';
  const trimmed = code.trim();
  return brokerForms[trimmed.toLowerCase()] ?? trimmed;
}

/** The cache key of a symbol and timeframe ("AAPL_1D"); undefined when either is unusable. */
export function ohlcCacheKey(symbol: unknown, timeframe?: unknown): string | undefined {
  const sym = typeof symbol === 'string' ? symbol.trim().toUpperCase() : '';
  if (sym === '') return undefined;
  const code = timeframe === undefined || timeframe === null || timeframe === '' ? 'D1' : timeframe;
  const broker = normalizeTimeframe(code);
  if (broker === '') return undefined;
  return `${sym}_${broker}`;
}
