import { PageHeader } from '../frame';
import { TradingAccountsTable } from './TradingAccountsTable';

/** The route "/account": the stored broker accounts, the active one and new connections. */
export function TradingAccountsPage() {
  return (
    <section aria-label="Trading Accounts" className="flex flex-1 flex-col gap-4 overflow-y-auto p-6">
      <PageHeader title="Trading Accounts" description="View and manage your trading accounts." />
      <TradingAccountsTable />
    </section>
  );
}
