// The last broker answers per trading account: open orders and positions, and each page of order history.
// Everything lives in memory for the life of the page, so the trading view shows it at once on a return.

import { sha256 } from '@noble/hashes/sha2.js';
import { bytesToHex, utf8ToBytes } from '@noble/hashes/utils.js';
import { create } from 'zustand';
import { friendlyErrorMessage } from '../../frame';

/** One order as the engine's proxy routes return it; stored whole, readers take the fields they need. */
export interface BrokerOrder {
  id?: string;
  client_order_id?: string;
  symbol?: string;
  side?: string;
  order_type?: string;
  type?: string;
  qty?: string | number | null;
  notional?: string | number | null;
  time_in_force?: string;
  limit_price?: string | number | null;
  stop_price?: string | number | null;
  trail_percent?: string | number | null;
  trail_price?: string | number | null;
  status?: string;
  trade_exit_pl?: string | number | null;
  [field: string]: unknown;
}

/** One open position as the engine's proxy routes return it. */
export interface BrokerPosition {
  asset_id?: string;
  symbol?: string;
  side?: string;
  qty?: string | number | null;
  avg_entry_price?: string | number | null;
  market_value?: string | number | null;
  unrealized_pl?: string | number | null;
  unrealized_plpc?: string | number | null;
  exchange?: string;
  [field: string]: unknown;
}

export interface OpenSnapshot {
  orders: BrokerOrder[];
  positions: BrokerPosition[];
  updatedAt: number;
}

export interface HistoryPageSnapshot {
  orders: BrokerOrder[];
  hasNext: boolean;
  hasPrevious: boolean;
  updatedAt: number;
}

/** The account fields a snapshot key is made of. */
export interface SnapshotAccount {
  id?: unknown;
  apiKey?: unknown;
  alpaca_auth?: unknown;
  zv_oauth_link_id?: unknown;
}

const isSet = (value: unknown) => value !== undefined && value !== null && value !== '';

/**
 * The key under which one account's answers are cached; "" caches nothing. A key-pair account without an
 * id is keyed by a short hash of its API key, so the key never holds the credential itself.
 */
export function accountSnapshotKey(account: SnapshotAccount | null | undefined): string {
  if (!account || typeof account !== 'object') return '';
  if (isSet(account.id) && String(account.id).trim() !== '') return `acc:${String(account.id)}`;
  if (account.alpaca_auth === 'oauth' && isSet(account.zv_oauth_link_id)) {
    return `oauth:${String(account.zv_oauth_link_id)}`;
  }
  if (isSet(account.apiKey)) return `key:${bytesToHex(sha256(utf8ToBytes(String(account.apiKey)))).slice(0, 16)}`;
  return '';
}

export const historySnapshotKey = (key: string, page: number) => `${key}@${page}`;

/** The one empty list every missing snapshot selects, so selections stay stable between renders. */
export const emptyTradeList: never[] = [];

export interface OrderSnapshotState {
  openByAccount: Record<string, OpenSnapshot>;
  historyByPage: Record<string, HistoryPageSnapshot>;
  setOpenSnapshot(key: string, orders: unknown, positions: unknown): void;
  setHistoryPageSnapshot(key: string, page: number, orders: unknown, hasNext: unknown, hasPrevious: unknown): void;
  pruneOpenSnapshot(key: string, options?: { symbol?: string | null; orderId?: string | null }): void;
}

const listOf = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);

export const OrderSnapshotStore = create<OrderSnapshotState>()((set, get) => ({
  openByAccount: {},
  historyByPage: {},
  setOpenSnapshot: (key, orders, positions) => {
    if (!key) return;
    const entry = {
      orders: listOf<BrokerOrder>(orders),
      positions: listOf<BrokerPosition>(positions),
      updatedAt: Date.now(),
    };
    set((state) => ({ openByAccount: { ...state.openByAccount, [key]: entry } }));
  },
  setHistoryPageSnapshot: (key, page, orders, hasNext, hasPrevious) => {
    if (!key || typeof page !== 'number' || !Number.isFinite(page) || page < 1) return;
    const entry = {
      orders: listOf<BrokerOrder>(orders),
      hasNext: Boolean(hasNext),
      hasPrevious: Boolean(hasPrevious),
      updatedAt: Date.now(),
    };
    set((state) => ({ historyByPage: { ...state.historyByPage, [historySnapshotKey(key, page)]: entry } }));
  },
  pruneOpenSnapshot: (key, options = {}) => {
    const symbol = (options.symbol ?? '').trim();
    const orderId = (options.orderId ?? '').trim();
    const current = get().openByAccount[key];
    if (!key || (!symbol && !orderId) || !current) return;
    const entry = {
      orders: orderId ? current.orders.filter((o) => String(o.id ?? '') !== orderId) : current.orders,
      positions: symbol ? current.positions.filter((p) => String(p.symbol ?? '') !== symbol) : current.positions,
      updatedAt: Date.now(),
    };
    set((state) => ({ openByAccount: { ...state.openByAccount, [key]: entry } }));
  },
}));

// Load sequence per snapshot key: an answer older than the newest load started for its key is dropped, so a
// timed load that started before a cancel cannot bring the cancelled order back.
const newestLoad = new Map<string, number>();
let loadCounter = 0;

/** Marks a load of the key as started; its answer counts only while `isNewestLoad` holds. */
export function beginSnapshotLoad(key: string): number {
  loadCounter += 1;
  newestLoad.set(key, loadCounter);
  return loadCounter;
}

export function isNewestLoad(key: string, ticket: number): boolean {
  return newestLoad.get(key) === ticket;
}

/** The text of an error toast for any trade action's failure. */
export function tradeActionErrorText(error: unknown, fallback = 'Trade action failed.'): string {
  const text = error === null || error === undefined ? '' : String(error).trim();
  if (!text) return fallback;
  if (text.startsWith('{') || text.startsWith('[')) {
    try {
      const parsed: unknown = JSON.parse(text);
      if (parsed && typeof parsed === 'object' && !Array.isArray(parsed)) {
        const { message: m, error: e, symbol: s } = parsed as Record<string, unknown>;
        const message = typeof m === 'string' && m.trim() ? m.trim() : typeof e === 'string' && e.trim() ? e.trim() : '';
        const symbol = typeof s === 'string' && s.trim() ? s.trim().toUpperCase() : '';
        if (message && symbol) return `${symbol}: ${message}`;
        if (message) return friendlyErrorMessage(message, { fallback });
      }
    } catch {
      // not JSON after all: read as plain text
    }
  }
  return friendlyErrorMessage(text, { fallback });
}
