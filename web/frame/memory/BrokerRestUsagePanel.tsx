import type { ReactNode } from 'react';
import { brokerRestDangerPct, brokerRestLimitPerMinute, brokerRestWarnPct } from '../appConstants';
import type { BrokerCategoryRow, BrokerRestUsage } from './memoryStats';
import { brokerRestChipText } from './memoryStats';
import { ScrollTable } from './ScrollTable';

const grouping = new Intl.NumberFormat();

function Figure({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="flex flex-col">
      <span className="text-xs text-[var(--color-text-tertiary)]">{label}</span>
      <span className="text-sm font-semibold text-[var(--color-text-primary)]">{children}</span>
    </div>
  );
}

/** The engine's REST calls to the broker in its rolling window, by category. */
export function BrokerRestUsagePanel({
  alpacaHttp,
  alpacaCategoryRows = [],
}: {
  alpacaHttp: BrokerRestUsage | null;
  alpacaCategoryRows?: BrokerCategoryRow[];
}) {
  const limit = alpacaHttp?.limitPerMinute ?? brokerRestLimitPerMinute;
  return (
    <section className="rounded-lg border border-[var(--color-border-standard)] bg-[var(--color-bg-elevated)] p-3">
      <h3 className="text-sm font-semibold text-[var(--color-text-primary)]">
        Alpaca REST (rolling {alpacaHttp?.windowSeconds ?? 60}s)
      </h3>
      <p className="mt-1 text-xs text-[var(--color-text-secondary)]">
        Outbound HTTP from the Python strategy runtime to <span className="font-mono">*.alpaca.markets</span>. Alpaca
        documents ~{limit} trading REST requests per minute per account. Warn at {brokerRestWarnPct}%, danger at{' '}
        {brokerRestDangerPct}%.
      </p>
      <div className="mt-2 grid grid-cols-2 gap-2 sm:grid-cols-4">
        <Figure label="Calls">
          {alpacaHttp ? alpacaHttp.countLastWindow : '--'} / {limit}
        </Figure>
        <Figure label="Remaining (est.)">{alpacaHttp ? alpacaHttp.remainingEstimate : '--'}</Figure>
        <Figure label="Utilization">
          {alpacaHttp && Number.isFinite(alpacaHttp.utilizationPct) ? `${Math.round(alpacaHttp.utilizationPct)}%` : '--'}
        </Figure>
        <Figure label="Chip">{brokerRestChipText(alpacaHttp)}</Figure>
      </div>
      <ScrollTable
        columns={['Category', 'Calls']}
        rows={alpacaCategoryRows.map((row) => ({ key: row.category, cells: [row.category, grouping.format(row.count)] }))}
        maxHeight="10rem"
        empty="No Alpaca REST calls in the last minute (or runtime not connected)."
      />
    </section>
  );
}
