/** The auto-trading page. */
export function AutoTradingPage() {
  return (
    <section aria-label="AutoTrading" className="flex flex-1 items-center justify-center text-[var(--color-text-secondary)]">
      AutoTrading
    </section>
  );
}

/** The cloud runners page. */
export function CloudRunnersPage() {
  return (
    <section aria-label="Sarnevolt" className="flex flex-1 items-center justify-center text-[var(--color-text-secondary)]">
      Sarnevolt
    </section>
  );
}
