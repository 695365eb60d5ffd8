// The tables of the trade manager: open positions and pending orders in two collapsible sections, and one
// page of order history with paging. Rows hand their record to the caller's Details, Edit and Close actions.

import { AnimatePresence, motion } from 'framer-motion';
import { memo, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import {
  ArrowDown2,
  Badge,
  ButtonUtility,
  CloseCircle,
  DocumentText,
  Edit2,
  joinClassNames,
  Pagination,
  Table,
  TableStyles,
  type TradingAccount,
  DASH,
  compactBadgeClass,
  formatPlPercent,
  formatQuantity,
  formatShortDateTime,
  formatSignedUsd,
  formatUsd,
  profitLossClass,
  sideTone,
  TradeTableStyles as S,
} from '../../frame';
import { QuoteStore } from '../data/marketStores';
import { liveQuoteOf, markPosition, snapshotMoment } from './positionMarks';
import { sameRecordContent, useRowWindow } from './rowWindow';
import type { BrokerOrder, BrokerPosition } from './snapshots';
import {
  formatOrderSize,
  hasBrokerCredentials,
  historyPlTone,
  orderSideTone,
  orderStatusLabel,
  orderStatusTone,
  orderTypeLabel,
  unrealizedPlPercentTone,
  unrealizedPlTone,
} from './orderFormat';

// Rows without the kit's selection bookkeeping: every kit row registers its key in a state update, which
// redraws the whole table once per row and makes a table of 1,000 rows take seconds.
function TradeRow({ children }: { children?: ReactNode }) {
  return <tr className={TableStyles.row}>{children}</tr>;
}

const stateText = 'px-3 py-2 text-[12px] text-[var(--color-text-tertiary)]';
const nonBlank = (value: unknown): value is string => typeof value === 'string' && value.trim() !== '';

export function TableRowDetailsButton({ onDetails }: { onDetails?(): void }) {
  return (
    <div className="flex justify-end">
      <ButtonUtility
        size="xs"
        color="secondary"
        tooltip="Details"
        aria-label="Details"
        icon={<DocumentText size={14} />}
        onClick={onDetails}
      />
    </div>
  );
}

export function TradeRowActions({ onDetails, onEdit, onClose }: { onDetails?(): void; onEdit?(): void; onClose?(): void }) {
  return (
    <div className="flex justify-end gap-1">
      <ButtonUtility
        size="xs"
        color="secondary"
        tooltip="Details"
        aria-label="Details"
        icon={<DocumentText size={14} />}
        onClick={onDetails}
      />
      <ButtonUtility
        size="xs"
        color="primary"
        tooltip="Edit"
        aria-label="Edit"
        icon={<Edit2 size={12} variant="Bold" />}
        onClick={onEdit}
      />
      <ButtonUtility
        size="xs"
        color="destructive"
        tooltip="Close"
        aria-label="Close"
        icon={<CloseCircle size={14} color="#fff" />}
        onClick={onClose}
      />
    </div>
  );
}

export interface CollapsibleTableSectionProps {
  id: string;
  title: string;
  count: number;
  open: boolean;
  onToggle(): void;
  children?: ReactNode;
}

export function CollapsibleTableSection({ id, title, count, open, onToggle, children }: CollapsibleTableSectionProps) {
  // A section already open when first shown is drawn at once; later openings animate.
  const firstOpen = useRef(open);
  return (
    <div className="border border-[var(--color-border-standard)] bg-[var(--color-bg-card)]">
      <button
        type="button"
        id={`${id}-heading`}
        aria-expanded={open}
        aria-controls={`${id}-panel`}
        onClick={onToggle}
        className={joinClassNames(
          'flex w-full items-center gap-2 bg-[var(--color-bg-elevated)] px-3 py-2 text-left',
          open && 'border-b border-[var(--color-border-standard)]',
        )}
      >
        <ArrowDown2
          size={16}
          style={{ transform: open ? 'rotate(0deg)' : 'rotate(-90deg)', transition: 'transform 0.15s' }}
        />
        <span className="text-[12px] font-semibold text-[var(--color-text-primary)] hover:underline">{title}</span>
        <Badge variant="accent" size="sm">
          {count}
        </Badge>
      </button>
      <AnimatePresence initial={false}>
        {open && (
          <motion.div
            key="body"
            id={`${id}-panel`}
            role="region"
            aria-labelledby={`${id}-heading`}
            initial={firstOpen.current ? false : { height: 0, opacity: 0 }}
            animate={{ height: 'auto', opacity: 1 }}
            exit={{ height: 0, opacity: 0 }}
            transition={{ duration: 0.2 }}
            style={{ overflow: 'hidden' }}
          >
            {children}
          </motion.div>
        )}
      </AnimatePresence>
    </div>
  );
}

function SmallBadge({
  tone,
  children,
  title,
}: {
  tone: Parameters<typeof Badge>[0]['variant'];
  children: ReactNode;
  title?: string;
}) {
  return (
    <span title={title} className="inline-flex max-w-full">
      <Badge variant={tone} size="sm" className={compactBadgeClass}>
        {children}
      </Badge>
    </span>
  );
}

/** The cells the pending-orders and history tables share: symbol, side, type, size, tif, limit, stop, status. */
function orderHeads() {
  return [
    <Table.Head key="symbol" id="symbol" label="Symbol" />,
    <Table.Head key="side" id="side" label="Side" />,
    <Table.Head key="type" id="type" label="Type" />,
    <Table.Head key="size" id="size" label="Size" />,
    <Table.Head key="tif" id="tif" label="TIF" />,
    <Table.Head key="limit" id="limit" label="Limit" />,
    <Table.Head key="stop" id="stop" label="Stop" />,
    <Table.Head key="status" id="status" label="Status" />,
  ];
}

function orderCells(order: BrokerOrder) {
  const type = orderTypeLabel(order);
  return [
    <Table.Cell key="symbol" className={S.symbolCell}>
      {nonBlank(order.symbol) ? order.symbol : DASH}
    </Table.Cell>,
    <Table.Cell key="side">
      {nonBlank(order.side) ? <SmallBadge tone={orderSideTone(order.side)}>{order.side.toUpperCase()}</SmallBadge> : DASH}
    </Table.Cell>,
    <Table.Cell key="type">
      {type !== DASH ? (
        <span title={type} className={joinClassNames('inline-flex', S.orderTypeBadge)}>
          <Badge variant="section" size="sm" className={compactBadgeClass}>
            {type.toUpperCase()}
          </Badge>
        </span>
      ) : (
        DASH
      )}
    </Table.Cell>,
    <Table.Cell key="size" className={S.mktCell}>
      {formatOrderSize(order)}
    </Table.Cell>,
    <Table.Cell key="tif">
      {nonBlank(order.time_in_force) ? (
        <SmallBadge tone="section">
          <span className="tracking-wider">{order.time_in_force.toUpperCase()}</span>
        </SmallBadge>
      ) : (
        DASH
      )}
    </Table.Cell>,
    <Table.Cell key="limit" className={S.mktCell}>
      {formatUsd(order.limit_price)}
    </Table.Cell>,
    <Table.Cell key="stop" className={S.mktCell}>
      {formatUsd(order.stop_price)}
    </Table.Cell>,
    <Table.Cell key="status">
      {nonBlank(order.status) ? (
        <SmallBadge tone={orderStatusTone(order.status)}>{orderStatusLabel(order.status).toUpperCase()}</SmallBadge>
      ) : (
        DASH
      )}
    </Table.Cell>,
  ];
}

export interface PositionsPanelProps {
  orders: BrokerOrder[];
  positions: BrokerPosition[];
  loading: boolean;
  activeAccount: TradingAccount | undefined;
  onViewOrderDetails?(order: BrokerOrder): void;
  onEditOrder?(order: BrokerOrder): void;
  onCloseOrder?(order: BrokerOrder): void;
  onViewPositionDetails?(position: BrokerPosition): void;
  onEditPosition?(position: BrokerPosition): void;
  onClosePosition?(position: BrokerPosition): void;
}

/** The row actions, stable across draws so that unchanged rows are not drawn again; they call the latest props. */
interface OpenTradeActions {
  orderDetails(order: BrokerOrder): void;
  editOrder(order: BrokerOrder): void;
  closeOrder(order: BrokerOrder): void;
  positionDetails(position: BrokerPosition): void;
  editPosition(position: BrokerPosition): void;
  closePosition(position: BrokerPosition): void;
}

// Every other row is shaded by its place in the whole list (the spacer rows would shift a CSS count).
const stripe = (index: number) => joinClassNames(TableStyles.row, index % 2 === 1 && 'bg-bg-card');

const positionKey = (position: BrokerPosition, index: number) =>
  String(position.asset_id ?? position.symbol ?? `position-${index}`);
const openOrderKey = (order: BrokerOrder, index: number) =>
  String(order.id ?? order.client_order_id ?? `open-order-${index}`);

interface RowProps {
  index: number;
  actions: OpenTradeActions;
}

const sameRow =
  <K extends string>(field: K) =>
  (a: RowProps & Record<K, Record<string, unknown>>, b: RowProps & Record<K, Record<string, unknown>>) =>
    a.index === b.index && a.actions === b.actions && sameRecordContent(a[field], b[field]);

const PositionRow = memo(function PositionRow({
  position: snapshot,
  index,
  actions,
}: RowProps & { position: BrokerPosition }) {
  // Marked to the live price of its symbol once the stream moves past the snapshot.
  const live = QuoteStore((state) => liveQuoteOf(state.quotes, snapshot.symbol));
  const position = markPosition(snapshot, live, snapshotMoment(snapshot));
  const marked = position !== snapshot && live?.at !== undefined;
  const markTitle = marked
    ? `Marked at ${formatUsd(live?.price)}, price of ${new Date(live!.at!).toLocaleTimeString()}`
    : undefined;
  return (
    <tr className={stripe(index)} data-row-index={index}>
      <Table.Cell className={S.symbolCell}>{nonBlank(position.symbol) ? position.symbol : DASH}</Table.Cell>
      <Table.Cell>
        {nonBlank(position.side) ? (
          <SmallBadge tone={sideTone(position.side)}>{position.side.toUpperCase()}</SmallBadge>
        ) : (
          DASH
        )}
      </Table.Cell>
      <Table.Cell>
        <div className={S.qtyCell}>
          <span className={S.qtyMain}>{formatQuantity(position.qty)}</span>
          <span className={S.qtySub}>@ {formatUsd(position.avg_entry_price)}</span>
        </div>
      </Table.Cell>
      <Table.Cell className={S.mktCell}>{formatUsd(position.market_value)}</Table.Cell>
      <Table.Cell className={profitLossClass(unrealizedPlTone(position))}>
        <span title={markTitle} data-testid="position-pl">
          {formatSignedUsd(position.unrealized_pl)}
        </span>
      </Table.Cell>
      <Table.Cell className={profitLossClass(unrealizedPlPercentTone(position))}>
        <span title={markTitle}>{formatPlPercent(position.unrealized_plpc)}</span>
      </Table.Cell>
      <Table.Cell className={S.updatedCell}>{formatShortDateTime(position.updated_at ?? position.created_at)}</Table.Cell>
      <Table.Cell>
        {nonBlank(position.exchange) ? (
          <span title={position.exchange} className="inline-flex max-w-[7rem]">
            <Badge variant="success" size="sm" className="truncate">
              {position.exchange.trim().toUpperCase()}
            </Badge>
          </span>
        ) : (
          DASH
        )}
      </Table.Cell>
      <Table.Cell>
        <TradeRowActions
          onDetails={() => actions.positionDetails(position)}
          onEdit={() => actions.editPosition(position)}
          onClose={() => actions.closePosition(position)}
        />
      </Table.Cell>
    </tr>
  );
}, sameRow('position'));

const OpenOrderRow = memo(function OpenOrderRow({ order, index, actions }: RowProps & { order: BrokerOrder }) {
  return (
    <tr className={stripe(index)} data-row-index={index}>
      {orderCells(order)}
      <Table.Cell className={S.updatedCell}>{formatShortDateTime(order.submitted_at ?? order.created_at)}</Table.Cell>
      <Table.Cell>
        <TradeRowActions
          onDetails={() => actions.orderDetails(order)}
          onEdit={() => actions.editOrder(order)}
          onClose={() => actions.closeOrder(order)}
        />
      </Table.Cell>
    </tr>
  );
}, sameRow('order'));

function SpacerRow({ columns, height }: { columns: number; height: number }) {
  if (height <= 0) return null;
  return (
    <tr aria-hidden="true" style={{ height }}>
      <td colSpan={columns} style={{ padding: 0, border: 0 }} />
    </tr>
  );
}

/** A table body that mounts the rows near the viewport; `data-row-count` holds the number of records. */
function WindowedBody<T>({
  records,
  columns,
  rowKey,
  renderRow,
}: {
  records: readonly T[];
  columns: number;
  rowKey(record: T, index: number): string;
  renderRow(record: T, index: number, key: string): ReactNode;
}) {
  const bodyRef = useRef<HTMLTableSectionElement>(null);
  const { start, end, rowHeight } = useRowWindow(records.length, bodyRef);
  const rows: ReactNode[] = [];
  for (let index = start; index < end; index += 1)
    rows.push(renderRow(records[index]!, index, rowKey(records[index]!, index)));
  return (
    <tbody ref={bodyRef} className={TableStyles.body} data-row-count={records.length}>
      <SpacerRow columns={columns} height={start * rowHeight} />
      {rows}
      <SpacerRow columns={columns} height={(records.length - end) * rowHeight} />
    </tbody>
  );
}

export function PositionsPanel(props: PositionsPanelProps) {
  const { orders, positions, loading, activeAccount } = props;
  const [positionsOpen, setPositionsOpen] = useState(false);
  const [ordersOpen, setOrdersOpen] = useState(false);
  const latest = useRef(props);
  latest.current = props;
  const actions = useMemo<OpenTradeActions>(
    () => ({
      orderDetails: (order) => latest.current.onViewOrderDetails?.(order),
      editOrder: (order) => latest.current.onEditOrder?.(order),
      closeOrder: (order) => latest.current.onCloseOrder?.(order),
      positionDetails: (position) => latest.current.onViewPositionDetails?.(position),
      editPosition: (position) => latest.current.onEditPosition?.(position),
      closePosition: (position) => latest.current.onClosePosition?.(position),
    }),
    [],
  );
  if (!hasBrokerCredentials(activeAccount)) {
    return <p className={stateText}>Add an active trading account in Settings to see open orders.</p>;
  }
  return (
    <div className="flex flex-col gap-2 p-2">
      <CollapsibleTableSection
        id="trades-positions"
        title="Open positions"
        count={positions.length}
        open={positionsOpen}
        onToggle={() => setPositionsOpen((v) => !v)}
      >
        {positions.length === 0 ? (
          <p className={stateText}>{loading ? 'Loading…' : 'No open positions.'}</p>
        ) : (
          <Table aria-label="Open positions" className={S.compactTable}>
            <Table.Header>
              <Table.Head id="symbol" label="Symbol" />
              <Table.Head id="side" label="Side" />
              <Table.Head id="size" label="Qty · Avg" />
              <Table.Head id="mkt" label="Market value" />
              <Table.Head id="pl" label="Unrealized P/L" />
              <Table.Head id="plpct" label="P/L %" />
              <Table.Head id="updated" label="Updated" />
              <Table.Head id="exchange" label="Exchange" />
              <Table.Head id="positions-actions" label="Actions" className="text-right" />
            </Table.Header>
            <WindowedBody
              records={positions}
              columns={9}
              rowKey={positionKey}
              renderRow={(position, index, key) => (
                <PositionRow key={key} index={index} position={position} actions={actions} />
              )}
            />
          </Table>
        )}
      </CollapsibleTableSection>
      <CollapsibleTableSection
        id="trades-orders"
        title="Pending orders"
        count={orders.length}
        open={ordersOpen}
        onToggle={() => setOrdersOpen((v) => !v)}
      >
        {orders.length === 0 ? (
          loading ? null : (
            <p className={stateText}>No open orders.</p>
          )
        ) : (
          <Table aria-label="Pending orders" className={S.compactTable}>
            <Table.Header>
              {orderHeads()}
              <Table.Head id="submitted" label="Subm." />
              <Table.Head id="orders-actions" label="Actions" className="text-right" />
            </Table.Header>
            <WindowedBody
              records={orders}
              columns={10}
              rowKey={openOrderKey}
              renderRow={(order, index, key) => <OpenOrderRow key={key} index={index} order={order} actions={actions} />}
            />
          </Table>
        )}
      </CollapsibleTableSection>
    </div>
  );
}

const endedFields = [
  'filled_at',
  'canceled_at',
  'expired_at',
  'failed_at',
  'replaced_at',
  'updated_at',
  'submitted_at',
  'created_at',
];

export interface OrderHistoryPanelProps {
  orders: BrokerOrder[];
  loading: boolean;
  activeAccount: TradingAccount | undefined;
  onViewOrderDetails?(order: BrokerOrder): void;
  page: number;
  totalPages: number;
  onPageChange(page: number): void;
}

export function OrderHistoryPanel({
  orders,
  loading,
  activeAccount,
  onViewOrderDetails,
  page,
  totalPages,
  onPageChange,
}: OrderHistoryPanelProps) {
  const rootRef = useRef<HTMLDivElement>(null);
  const pendingScroll = useRef(false);
  useEffect(() => {
    if (loading || !pendingScroll.current) return;
    pendingScroll.current = false;
    rootRef.current?.scrollIntoView?.({ behavior: 'smooth', block: 'start' });
  }, [loading]);
  if (!hasBrokerCredentials(activeAccount)) {
    return <p className={stateText}>Add an active trading account in Settings to see order history.</p>;
  }
  const empty = orders.length === 0;
  return (
    <div ref={rootRef} className="scroll-mt-4 p-2">
      {empty && loading && <p className={stateText}>Loading history…</p>}
      {empty && !loading && (
        <p className={stateText}>{page === 1 ? 'No closed orders in the recent window.' : 'No orders on this page.'}</p>
      )}
      {!empty && (
        <Table aria-label="Order history" striped className={S.compactTable}>
          <Table.Header>
            {orderHeads()}
            <Table.Head
              id="exit-pl"
              label="Trade P/L"
              tooltip="Realized P/L on closing fills (FIFO, recent history window)"
            />
            <Table.Head id="ended" label="Last update" />
            <Table.Head id="hist-actions" label="Actions" className="text-right" />
          </Table.Header>
          <Table.Body>
            {orders.map((order, index) => {
              const id = String(order.id ?? order.client_order_id ?? `history-order-${page}-${index}`);
              const ended = endedFields
                .map((name) => order[name])
                .find((value) => value !== undefined && value !== null && value !== '');
              const pl = order.trade_exit_pl;
              return (
                <TradeRow key={id}>
                  {orderCells(order)}
                  <Table.Cell className={joinClassNames(S.mktCell, profitLossClass(historyPlTone(order)))}>
                    {pl === undefined || pl === null || pl === '' ? DASH : formatSignedUsd(pl)}
                  </Table.Cell>
                  <Table.Cell className={S.updatedCell}>{formatShortDateTime(ended)}</Table.Cell>
                  <Table.Cell>
                    <TableRowDetailsButton onDetails={() => onViewOrderDetails?.(order)} />
                  </Table.Cell>
                </TradeRow>
              );
            })}
          </Table.Body>
        </Table>
      )}
      {(totalPages > 1 || page !== 1) && (
        <div className="mt-2 flex justify-center">
          <Pagination
            page={page}
            totalPages={totalPages}
            align="center"
            showPageNumbers={totalPages > 1}
            onPageChange={(next) => {
              pendingScroll.current = true;
              onPageChange(next);
            }}
          />
        </div>
      )}
    </div>
  );
}
