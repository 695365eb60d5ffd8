// The trade manager under the chart: open positions and orders, the order history and the forward-run log
// of the active account, with the row actions' dialogs. Cancels and closes prune the row at once and then
// reload the open orders and the history without waiting for them.

import { useCallback, useState, useSyncExternalStore, type KeyboardEvent } from 'react';
import {
  ArrowDown2,
  Badge,
  ButtonUtility,
  ConfirmActionDialog,
  errorToMessage,
  type ProxyAnswer,
  Refresh2,
  Tabs,
  toastError,
  Trash,
  useTradesTab,
  formatSignedUsd,
} from '../../frame';
import { ForwardRunLogsPanelSlot } from '../forward/ForwardRunParts';
import { forwardRunServices } from '../forward/forwardRunSlot';
import { ClosePositionModal, EditOrderModal } from './OrderDialogs';
import { useOpenOrdersContext } from './openOrders';
import { useOrderHistory } from './orderHistory';
import {
  accountSnapshotKey,
  OrderSnapshotStore,
  tradeActionErrorText,
  type BrokerOrder,
  type BrokerPosition,
} from './snapshots';
import { TradeDetailsDialog, type TradeDetailsTarget } from './TradeDetailsDialog';
import { callForAction, hasKeyPair, isOAuthAccount, noBrokerToken, tradeBroker } from './tradeBroker';
import { hasBrokerCredentials, sumUnrealizedPl, totalPlTone } from './orderFormat';
import { OrderHistoryPanel, PositionsPanel } from './TradePanels';

export const emptyRunLogText =
  'No forward-run logs yet. Apply a Orvantelix algo on a chart with a ticker selected; session events will appear here.';

type View = 'open' | 'history' | 'logs';

const plural = (count: number, one: string, many: string) => (count === 1 ? `1 ${one}` : `${count} ${many}`);

const noSubscribe = () => () => {};

/** The number of entries of the run-event log in the slot (0 while the slot is empty). */
function useRunLogCount(): number {
  const store = forwardRunServices().RunEventLogStore;
  return useSyncExternalStore(
    store?.subscribe ? (listener) => store.subscribe!(listener) : noSubscribe,
    () => store?.getState().logs.length ?? 0,
  );
}

/** The log view: the forward-run side's panel, or its empty-log text while the slot holds none. */
function RunLogsView() {
  if (forwardRunServices().ForwardRunLogsPanel) return <ForwardRunLogsPanelSlot />;
  return <p className="p-3 text-sm text-[var(--color-text-tertiary)]">{emptyRunLogText}</p>;
}

function failure(text: string): Error {
  return new Error(text);
}

export function TradeEventsPanel() {
  const { isCollapsed, toggle } = useTradesTab();
  const open = useOpenOrdersContext();
  const [view, setView] = useState<View>('open');
  const history = useOrderHistory(view === 'history');
  const logCount = useRunLogCount();
  const [editTarget, setEditTarget] = useState<BrokerOrder | null>(null);
  const [closeTarget, setCloseTarget] = useState<BrokerPosition | null>(null);
  const [confirmTarget, setConfirmTarget] = useState<TradeDetailsTarget | null>(null);
  const [detailsTarget, setDetailsTarget] = useState<TradeDetailsTarget | null>(null);
  const account = open.activeAccount;

  const reload = useCallback(
    (options: { symbol?: string; orderId?: string } = {}) => {
      const key = accountSnapshotKey(account);
      if (key) OrderSnapshotStore.getState().pruneOpenSnapshot(key, options);
      void open.refresh();
      void history.refresh();
    },
    [account, open, history],
  );

  const runConfirmed = async (target: TradeDetailsTarget) => {
    const isOrder = target.type === 'order';
    const fallback = isOrder ? 'Could not cancel order.' : 'Could not close position.';
    try {
      if (!account) throw failure('No active trading account.');
      if (!hasBrokerCredentials(account)) {
        throw failure('Add API keys or complete OAuth for this account in Settings to cancel orders or close positions.');
      }
      let answer: ProxyAnswer | null;
      let done: { symbol?: string; orderId?: string };
      if (target.type === 'order') {
        const orderId = target.order.id === undefined || target.order.id === null ? '' : String(target.order.id);
        if (!orderId) throw failure('Missing order.');
        answer = await callForAction(
          account,
          (apiKey, secret) => tradeBroker.cancelOrder(apiKey, secret, { orderId, account }),
          (token, paper) => tradeBroker.cancelOrderOAuth(token, { orderId, account, paper }),
        );
        done = { orderId };
      } else {
        const symbol =
          target.position.symbol === undefined || target.position.symbol === null ? '' : String(target.position.symbol);
        if (!symbol) throw failure('Missing symbol.');
        answer = await callForAction(
          account,
          (apiKey, secret) => tradeBroker.closePosition(apiKey, secret, { symbol, account }),
          (token, paper) => tradeBroker.closePositionOAuth(token, { symbol, account, paper }),
        );
        done = { symbol };
      }
      if (answer === null) throw failure(noBrokerToken);
      if (answer.success !== true) throw failure(typeof answer.error === 'string' && answer.error ? answer.error : fallback);
      reload(done);
    } catch (error) {
      toastError(tradeActionErrorText(error instanceof Error ? error.message : errorToMessage(error, fallback), fallback));
      throw error;
    }
  };

  const credentials = Boolean(account && (hasKeyPair(account) || isOAuthAccount(account)));
  const refreshButton =
    view === 'logs' ? (
      <ButtonUtility
        size="sm"
        color="secondary"
        tooltip="Clear forward-run logs"
        aria-label="Clear forward-run logs"
        icon={<Trash size={18} />}
        disabled={logCount === 0}
        onClick={() => forwardRunServices().RunEventLogStore?.getState().clear()}
      />
    ) : (
      <ButtonUtility
        size="sm"
        color="secondary"
        tooltip={view === 'open' ? 'Refresh open trades' : 'Refresh order history'}
        aria-label={view === 'open' ? 'Refresh open trades' : 'Refresh order history'}
        icon={<Refresh2 size={18} />}
        disabled={!credentials}
        loading={view === 'open' ? open.loading : history.loading}
        onClick={() => void (view === 'open' ? open.refresh() : history.refresh())}
      />
    );

  let badge: { text: string; tone: Parameters<typeof Badge>[0]['variant'] } | null = null;
  if (view === 'open' && !(open.loading && open.orders.length === 0 && open.positions.length === 0)) {
    const total = sumUnrealizedPl(open.positions);
    badge = {
      text: `${plural(open.positions.length, 'Position', 'Positions')} | ${plural(open.orders.length, 'Order', 'Orders')} | ${formatSignedUsd(total)}`,
      tone: totalPlTone(total),
    };
  } else if (view === 'history' && !(history.loading && history.orders.length === 0)) {
    badge = {
      text: `Page ${history.page}${history.hasNext ? ' · more' : ''} · (${plural(history.count, 'TRADE', 'TRADES')} CLOSED)`,
      tone: 'success',
    };
  } else if (view === 'logs') {
    badge = { text: logCount === 0 ? 'No events' : plural(logCount, 'event', 'events'), tone: 'neutral' };
  }

  const onHeaderKey = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== 'Enter' && event.key !== ' ') return;
    event.preventDefault();
    toggle();
  };

  const confirmTexts =
    confirmTarget?.type === 'order'
      ? {
          title: 'Cancel open order',
          description: confirmTarget.order.symbol
            ? `Cancel the open order for ${String(confirmTarget.order.symbol)}? This cannot be undone.`
            : 'Cancel this open order? This cannot be undone.',
          confirmLabel: 'Cancel order',
        }
      : {
          title: 'Close position',
          description:
            confirmTarget?.type === 'position' && confirmTarget.position.symbol
              ? `Close entire position in ${String(confirmTarget.position.symbol)}? This submits a market order to flatten.`
              : 'Close this entire position? This submits a market order to flatten.',
          confirmLabel: 'Close position',
        };

  return (
    <section
      aria-label="Trade manager"
      data-testid="trade-manager"
      className="flex min-h-0 flex-col rounded-[2px] border border-[var(--color-border-standard)] bg-[var(--color-bg-card)]"
      style={isCollapsed ? undefined : { height: '100%' }}
    >
      <div
        className={[
          'flex shrink-0 items-center justify-between gap-3 bg-[var(--color-bg-elevated)] px-4 py-3',
          isCollapsed ? '' : 'border-b border-[var(--color-border-standard)]',
        ].join(' ')}
      >
        <div
          role="button"
          tabIndex={0}
          aria-expanded={!isCollapsed}
          onClick={toggle}
          onKeyDown={onHeaderKey}
          className="flex min-w-0 cursor-pointer items-center gap-2"
        >
          <ArrowDown2
            size={20}
            style={{ transform: isCollapsed ? 'rotate(-90deg)' : 'rotate(0deg)', transition: 'transform 0.15s' }}
          />
          <span className="truncate text-[14px] font-semibold text-[var(--color-text-primary)] hover:underline">
            Trade Manager
          </span>
          {badge && (
            <Badge variant={badge.tone} size="md">
              <span data-testid="trade-manager-badge">{badge.text}</span>
            </Badge>
          )}
        </div>
        <div className="flex shrink-0 items-center gap-2">
          {refreshButton}
          {!isCollapsed && (
            <Tabs
              variant="border"
              size="sm"
              activeKey={view}
              onChange={(key) => setView(key as View)}
              items={[
                { key: 'open', label: 'Open Trades' },
                { key: 'history', label: 'History' },
                { key: 'logs', label: 'Logs' },
              ]}
            />
          )}
        </div>
      </div>
      {!isCollapsed && (
        <div className={view === 'logs' ? 'flex min-h-0 flex-1 flex-col' : 'min-h-0 flex-1 overflow-y-auto'}>
          {view === 'open' && (
            <PositionsPanel
              orders={open.orders}
              positions={open.positions}
              loading={open.loading}
              activeAccount={account}
              onViewOrderDetails={(order) => setDetailsTarget({ type: 'order', order })}
              onEditOrder={setEditTarget}
              onCloseOrder={(order) => setConfirmTarget({ type: 'order', order })}
              onViewPositionDetails={(position) => setDetailsTarget({ type: 'position', position })}
              onEditPosition={setCloseTarget}
              onClosePosition={(position) => setConfirmTarget({ type: 'position', position })}
            />
          )}
          {view === 'history' && (
            <OrderHistoryPanel
              orders={history.orders}
              loading={history.loading}
              activeAccount={account}
              onViewOrderDetails={(order) => setDetailsTarget({ type: 'order', order })}
              page={history.page}
              totalPages={history.totalPages}
              onPageChange={history.setPage}
            />
          )}
          {view === 'logs' && <RunLogsView />}
        </div>
      )}
      <EditOrderModal
        open={editTarget !== null}
        order={editTarget}
        activeAccount={account}
        onClose={() => setEditTarget(null)}
        onSuccess={() => reload()}
      />
      <ClosePositionModal
        open={closeTarget !== null}
        position={closeTarget}
        activeAccount={account}
        onClose={() => setCloseTarget(null)}
        onSuccess={() => reload()}
      />
      <ConfirmActionDialog
        open={confirmTarget !== null}
        onClose={() => setConfirmTarget(null)}
        {...confirmTexts}
        onConfirm={() => (confirmTarget ? runConfirmed(confirmTarget) : Promise.resolve())}
      />
      <TradeDetailsDialog
        open={detailsTarget !== null}
        onClose={() => setDetailsTarget(null)}
        target={detailsTarget}
        activeAccount={account}
      />
    </section>
  );
}
