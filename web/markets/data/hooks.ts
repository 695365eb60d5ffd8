// React hooks over the market data: the symbol list of a type and the quotes of a set of symbols.

import { useCallback, useEffect, useRef, useState } from 'react';
import {
  errorToMessage,
  getOAuthBrokerToken,
  toastError,
  useAppStore,
  type TradingAccount,
  isFilledString,
} from '../../frame';
import { errorText, loadQuotes, loadSymbols } from './loaders';
import { QuoteStore, SymbolListStore, type Quote, type SymbolEntry } from './marketStores';

/** The active trading account (`torvane_active`), or undefined. */
export function activeTradingAccount(accounts: readonly TradingAccount[]): TradingAccount | undefined {
  return accounts.find((account) => account.torvane_active === true);
}

/** A key pair, or an OAuth account with a link id. */
export function hasBrokerCredentials(account: TradingAccount | undefined): account is TradingAccount {
  if (!account) return false;
  if (isFilledString(account.apiKey) && isFilledString(account.secret)) return true;
  return account.alpaca_auth === 'oauth' && isFilledString(account.zv_oauth_link_id);
}

/** The broker token options of an OAuth account (none for a key account). */
export async function tokenOptions(account: TradingAccount): Promise<{ oauthToken?: string; oauthPaper?: boolean }> {
  const token = await getOAuthBrokerToken(account);
  return token ? { oauthToken: token.oauthToken, oauthPaper: token.oauthPaper } : {};
}

export interface SymbolListView {
  symbols: SymbolEntry[];
  loading: boolean;
  error: string | null;
  refresh(): Promise<void>;
}

/** The broker's symbol list of a type, loaded once it is needed and empty. */
export function useSymbolList(type: string = 'equity'): SymbolListView {
  const listType = type === 'crypto' ? 'crypto' : 'equity';
  const accounts = useAppStore((state) => state.accounts);
  const symbols = SymbolListStore((state) => (listType === 'crypto' ? state.cryptoSymbols : state.equitySymbols));
  const loading = SymbolListStore((state) => state.loading[listType]);
  const error = SymbolListStore((state) => state.error[listType]);
  const active = activeTradingAccount(accounts);

  const load = useCallback(
    async (account: TradingAccount, force: boolean) => {
      const store = SymbolListStore.getState();
      store.setLoading(type, true);
      store.setError(type, null);
      try {
        const record = await loadSymbols(String(account.apiKey ?? ''), String(account.secret ?? ''), type, {
          force,
          ...(await tokenOptions(account)),
        });
        SymbolListStore.getState().setSymbols(type, Array.isArray(record.symbols) ? record.symbols : []);
      } catch (err) {
        const text = force ? errorToMessage(err, 'Failed to fetch symbols') : errorText(err) || 'Failed to fetch symbols';
        if (force) toastError(text);
        SymbolListStore.getState().setError(type, text);
      } finally {
        SymbolListStore.getState().setLoading(type, false);
      }
    },
    [type],
  );

  useEffect(() => {
    if (accounts.length === 0 || !hasBrokerCredentials(active)) return;
    if (SymbolListStore.getState().hasSymbols(type)) return;
    void load(active, false);
  }, [accounts, active, type, load]);

  const refresh = useCallback(async () => {
    const account = activeTradingAccount(useAppStore.getState().accounts);
    if (!hasBrokerCredentials(account)) return;
    await load(account, true);
  }, [load]);

  useEffect(() => {
    const onOnline = () => {
      if (SymbolListStore.getState().error[listType] !== null) void refresh();
    };
    window.addEventListener('online', onOnline);
    return () => window.removeEventListener('online', onOnline);
  }, [listType, refresh]);

  return { symbols, loading, error, refresh };
}

/** The texts of a symbol set: entries give their `symbol`; empty ones are dropped. */
function symbolTexts(symbols: readonly unknown[]): string[] {
  const out: string[] = [];
  for (const item of symbols) {
    const raw = typeof item === 'object' && item !== null ? (item as { symbol?: unknown }).symbol : item;
    const text = raw === undefined || raw === null ? '' : String(raw);
    if (text.trim() !== '') out.push(text);
  }
  return out;
}

/** Loads the quotes of a set of symbols into the quote store; a set already asked for is not asked again. */
export function useSymbolQuotes(
  symbols: readonly unknown[],
  delayMs = 500,
  resetKey = '',
  type = 'equity',
): { quotes: Record<string, Quote>; loading: boolean } {
  const quotes = QuoteStore((state) => state.quotes);
  const [loading, setLoading] = useState(false);
  const lastIdentity = useRef<string | null>(null);
  const immediate = useRef(true);
  const lastResetKey = useRef(resetKey);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const mounted = useRef(true);

  const texts = symbolTexts(symbols);
  const identity = [...texts].sort().join(',');

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      clearTimeout(timer.current);
    };
  }, []);

  useEffect(() => {
    if (lastResetKey.current !== resetKey) {
      lastResetKey.current = resetKey;
      immediate.current = true;
    }
    if (identity === '') {
      lastIdentity.current = null;
      return;
    }
    if (identity === lastIdentity.current) return;
    lastIdentity.current = identity;
    const wanted = identity.split(',');
    const run = async () => {
      const account = activeTradingAccount(useAppStore.getState().accounts);
      if (!hasBrokerCredentials(account)) return;
      setLoading(true);
      try {
        const result = await loadQuotes(String(account.apiKey ?? ''), String(account.secret ?? ''), wanted, type, {
          ...(await tokenOptions(account)),
        });
        if (Object.keys(result.quotes).length > 0) QuoteStore.getState().mergeQuotes(result.quotes);
      } catch {
        // The rows keep the quotes they had.
      } finally {
        if (mounted.current) setLoading(false);
      }
    };
    clearTimeout(timer.current);
    if (immediate.current) {
      immediate.current = false;
      void run();
    } else {
      timer.current = setTimeout(() => void run(), delayMs);
    }
  }, [identity, resetKey, delayMs, type]);

  return { quotes, loading };
}
