import { NoTradingAccountsEmptyState, useAppStore } from '../frame';

/** The trading view (its charts come with the markets feature). */
export function TradePage() {
  const accounts = useAppStore((state) => state.accounts);
  if (accounts.length === 0) return <NoTradingAccountsEmptyState />;
  return (
    <section aria-label="Trade" className="flex flex-1 items-center justify-center text-[var(--color-text-secondary)]">
      Trade
    </section>
  );
}
