export { AutoTradingPage } from './autotrading/AutoTradingPage';

/** The cloud runners page. */
export function CloudRunnersPage() {
  return (
    <section aria-label="Sarnevolt" className="flex flex-1 items-center justify-center text-[var(--color-text-secondary)]">
      Sarnevolt
    </section>
  );
}
