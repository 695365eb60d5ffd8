// Every field of one order or position as the broker returned it; an order is asked for again on each opening.

import { Button, Modal, type TradingAccount } from '../../frame';
import type { BrokerOrder, BrokerPosition } from './snapshots';
import { useBrokerOrder } from './useBrokerOrder';

export type TradeDetailsTarget = { type: 'order'; order: BrokerOrder } | { type: 'position'; position: BrokerPosition };

/** A field value as text: "—" for nothing, indented JSON for objects and lists. */
export function formatRawFieldValue(value: unknown): string {
  if (value === null || value === undefined) return '—';
  if (typeof value === 'boolean') return value ? 'true' : 'false';
  if (typeof value === 'object') {
    try {
      return JSON.stringify(value, null, 2);
    } catch {
      return String(value);
    }
  }
  return String(value);
}

/** Every field of a record as a definition list, keys in locale order; values are drawn as plain text. */
export function RawRecordFields({ record }: { record?: Record<string, unknown> | null }) {
  const keys = record ? Object.keys(record).sort((a, b) => a.localeCompare(b)) : [];
  if (!record || keys.length === 0) return <p className="text-sm text-[var(--color-text-tertiary)]">No data.</p>;
  return (
    <dl className="grid grid-cols-1 gap-x-4 gap-y-2.5 text-[14px] sm:grid-cols-[minmax(7rem,max-content)_1fr]">
      {keys.map((key) => (
        <div key={key} className="contents">
          <dt className="text-[12px] font-semibold tracking-wider text-[var(--color-text-tertiary)] uppercase">{key}</dt>
          <dd className="font-mono text-[12px] leading-relaxed break-all whitespace-pre-wrap text-[var(--color-text-primary)]">
            {formatRawFieldValue(record[key])}
          </dd>
        </div>
      ))}
    </dl>
  );
}

export interface TradeDetailsDialogProps {
  open: boolean;
  onClose(): void;
  target: TradeDetailsTarget | null;
  activeAccount: TradingAccount | undefined;
}

export function TradeDetailsDialog({ open, onClose, target, activeAccount }: TradeDetailsDialogProps) {
  const order = target?.type === 'order' ? target.order : null;
  const orderId = order && typeof order.id === 'string' ? order.id : '';
  const { loaded, loading, failed } = useBrokerOrder(open, orderId, activeAccount, order);

  const row = target?.type === 'order' ? target.order : target?.type === 'position' ? target.position : null;
  const title = target?.type === 'order' ? 'Order details' : target?.type === 'position' ? 'Position details' : 'Details';
  const description =
    target?.type === 'order'
      ? 'All fields returned by Alpaca for this order (refreshed when you open this dialog).'
      : target?.type === 'position'
        ? 'All fields returned by Alpaca for this open position.'
        : undefined;
  return (
    <Modal
      open={open}
      onClose={onClose}
      size="lg"
      title={title}
      description={description}
      bodyClassName="max-h-[min(75vh,560px)] overflow-y-auto"
      footer={
        <Button variant="secondary" size="md" onClick={onClose}>
          Close
        </Button>
      }
    >
      {loading && <p className="mb-2 text-sm text-[var(--color-text-tertiary)]">Loading latest order from Alpaca…</p>}
      {failed && row && (
        <p className="mb-2 text-sm text-[var(--color-text-tertiary)]">Showing row data below when available.</p>
      )}
      <RawRecordFields record={loaded ?? row} />
    </Modal>
  );
}
