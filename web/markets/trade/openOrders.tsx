// The open orders and positions of the active trading account: loaded when the trading view mounts, every
// 60,000 ms while it shows and on request, kept in the snapshot store and handed to everything below.

import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { errorToMessage, toastError, useAppStore, type TradingAccount } from '../../frame';
import { activeTradingAccount } from '../data/hooks';
import {
  accountSnapshotKey,
  beginSnapshotLoad,
  emptyTradeList,
  isNewestLoad,
  OrderSnapshotStore,
  tradeActionErrorText,
  type BrokerOrder,
  type BrokerPosition,
} from './snapshots';
import { callForLoad, hasKeyPair, isOAuthAccount, noBrokerToken, tradeBroker } from './tradeBroker';

export const OPEN_ORDERS_RELOAD_MS = 60_000;

export interface OpenOrdersState {
  orders: BrokerOrder[];
  positions: BrokerPosition[];
  loading: boolean;
  fetchGeneration: number;
  count: number;
  positionsCount: number;
  activeAccount: TradingAccount | undefined;
  refresh(): Promise<void>;
}

/** The active account (first with the active flag) and its snapshot key. */
export function useActiveTradeAccount(): { account: TradingAccount | undefined; key: string } {
  const accounts = useAppStore((state) => state.accounts);
  const account = activeTradingAccount(accounts);
  return { account, key: accountSnapshotKey(account) };
}

export function useOpenOrders(): OpenOrdersState {
  const { account, key } = useActiveTradeAccount();
  const snapshot = OrderSnapshotStore((state) => (key ? state.openByAccount[key] : undefined));
  const [loading, setLoading] = useState(false);
  const [fetchGeneration, setFetchGeneration] = useState(0);
  const firstLoadDone = useRef(false);
  const accountRef = useRef(account);
  accountRef.current = account;

  const load = useCallback(async (forceToast: boolean) => {
    const current = accountRef.current;
    const loadKey = accountSnapshotKey(current);
    const showErrors = forceToast || !firstLoadDone.current;
    const bump = () => setFetchGeneration((value) => value + 1);
    if (!current || (!hasKeyPair(current) && !isOAuthAccount(current))) {
      OrderSnapshotStore.getState().setOpenSnapshot(loadKey, [], []);
      bump();
      return;
    }
    const ticket = beginSnapshotLoad(`open:${loadKey}`);
    setLoading(true);
    try {
      const answer = await callForLoad(
        current,
        (apiKey, secret) => tradeBroker.fetchOpenOrders(apiKey, secret, { account: current }),
        (token, paper) => tradeBroker.fetchOpenOrdersOAuth(token, { paper }),
      );
      if (answer === null) throw new Error(noBrokerToken);
      if (answer.success !== true) {
        if (showErrors) toastError(tradeActionErrorText(answer.error, 'Could not load open orders.'));
      } else if (isNewestLoad(`open:${loadKey}`, ticket)) {
        OrderSnapshotStore.getState().setOpenSnapshot(loadKey, answer.orders, answer.positions);
      }
    } catch (error) {
      if (showErrors) toastError(errorToMessage(error, 'Failed to load open orders.'));
    } finally {
      setLoading(false);
      firstLoadDone.current = true;
      bump();
    }
  }, []);

  useEffect(() => {
    firstLoadDone.current = false;
    void load(false);
    const timer = setInterval(() => void load(false), OPEN_ORDERS_RELOAD_MS);
    return () => clearInterval(timer);
  }, [account, key, load]);

  const refresh = useCallback(() => load(true), [load]);
  const orders = snapshot?.orders ?? emptyTradeList;
  const positions = snapshot?.positions ?? emptyTradeList;
  return useMemo(
    () => ({
      orders,
      positions,
      loading,
      fetchGeneration,
      count: orders.length,
      positionsCount: positions.length,
      activeAccount: account,
      refresh,
    }),
    [orders, positions, loading, fetchGeneration, account, refresh],
  );
}

const OpenOrdersContext = createContext<OpenOrdersState | null>(null);

export function OpenOrdersProvider({ children }: { children?: ReactNode }) {
  const value = useOpenOrders();
  return <OpenOrdersContext.Provider value={value}>{children}</OpenOrdersContext.Provider>;
}

export function useOpenOrdersContext(): OpenOrdersState {
  const value = useContext(OpenOrdersContext);
  if (value === null) throw new Error('useOpenOrdersContext must be used within OpenOrdersProvider');
  return value;
}
