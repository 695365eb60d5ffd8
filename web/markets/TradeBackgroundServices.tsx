/** The trading view's background work (chart tabs, live stream); mounted once by the router. */
export function TradeBackgroundServices() {
  return null;
}
