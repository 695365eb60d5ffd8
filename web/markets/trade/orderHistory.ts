// One page of the active account's order history, 100 orders a page, cached per account and page in the
// snapshot store: a page seen before shows at once while it loads again.

import { useCallback, useEffect, useRef, useState } from 'react';
import { errorToMessage, toastError, type TradingAccount } from '../../frame';
import { useActiveTradeAccount } from './openOrders';
import {
  beginSnapshotLoad,
  emptyTradeList,
  historySnapshotKey,
  isNewestLoad,
  OrderSnapshotStore,
  tradeActionErrorText,
  type BrokerOrder,
} from './snapshots';
import { callForLoad, hasKeyPair, isOAuthAccount, noBrokerToken, tradeBroker } from './tradeBroker';

export const HISTORY_PAGE_SIZE = 100;

export interface OrderHistoryState {
  orders: BrokerOrder[];
  loading: boolean;
  refresh(): Promise<void>;
  page: number;
  setPage(page: number): void;
  totalPages: number;
  hasNext: boolean;
  hasPrevious: boolean;
  pageSize: number;
  count: number;
  activeAccount: TradingAccount | undefined;
}

export function useOrderHistory(enabled: boolean): OrderHistoryState {
  const { account, key } = useActiveTradeAccount();
  const [page, setPage] = useState(1);
  const [loading, setLoading] = useState(false);
  const snapshot = OrderSnapshotStore((state) =>
    enabled && key ? state.historyByPage[historySnapshotKey(key, page)] : undefined,
  );
  const live = useRef({ account, key, enabled });
  live.current = { account, key, enabled };

  const load = useCallback(async (wanted: number, options: { force?: boolean; silent?: boolean } = {}) => {
    const { account: current, key: loadKey, enabled: on } = live.current;
    if (!on && !options.force) return;
    const silent = options.silent === true;
    if (!current || (!hasKeyPair(current) && !isOAuthAccount(current))) {
      if (!silent) setLoading(false);
      return;
    }
    if (!loadKey || wanted < 1) return;
    const pageKey = `history:${historySnapshotKey(loadKey, wanted)}`;
    const ticket = beginSnapshotLoad(pageKey);
    if (!silent) setLoading(true);
    try {
      const request = { page: wanted, limit: HISTORY_PAGE_SIZE };
      const answer = await callForLoad(
        current,
        (apiKey, secret) => tradeBroker.fetchOrderHistory(apiKey, secret, { ...request, account: current }),
        (token, paper) => tradeBroker.fetchOrderHistoryOAuth(token, { ...request, paper }),
      );
      if (answer === null) throw new Error(noBrokerToken);
      if (answer.success !== true) {
        if (!silent) toastError(tradeActionErrorText(answer.error, 'Could not load order history.'));
      } else if (isNewestLoad(pageKey, ticket)) {
        OrderSnapshotStore.getState().setHistoryPageSnapshot(
          loadKey,
          wanted,
          answer.orders,
          answer.has_next,
          answer.has_previous,
        );
      }
    } catch (error) {
      if (!silent) toastError(errorToMessage(error, 'Failed to load order history.'));
    } finally {
      if (!silent) setLoading(false);
    }
  }, []);

  useEffect(() => {
    if (!enabled) setPage(1);
  }, [enabled]);

  useEffect(() => {
    if (enabled) void load(page);
  }, [enabled, page, account, key, load]);

  const refresh = useCallback(() => {
    setPage(1);
    return load(1, { force: true, silent: !live.current.enabled });
  }, [load]);

  const orders = snapshot?.orders ?? emptyTradeList;
  const hasNext = snapshot?.hasNext ?? false;
  return {
    orders,
    loading,
    refresh,
    page,
    setPage,
    totalPages: Math.max(1, hasNext ? page + 1 : page),
    hasNext,
    hasPrevious: snapshot?.hasPrevious ?? false,
    pageSize: HISTORY_PAGE_SIZE,
    count: orders.length,
    activeAccount: account,
  };
}
