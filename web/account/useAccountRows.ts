// The table's rows: the stored accounts read again when the table shows, in the chosen sort order, and the
// row actions that change them (refresh the list, refresh one row, activate one).
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useAppStore, type SortDescriptor, type TradingAccount } from '../frame';
import { activateAccount, refreshAccount, refreshAccountList, reloadAccounts } from './tradingAccountFlows';
import { initialAccountSort, sortAccounts } from './tradingAccountsModel';

export interface AccountRows {
  count: number;
  rows: TradingAccount[];
  sort: SortDescriptor;
  setSort(sort: SortDescriptor): void;
  /** The id of the row being refreshed; empty when none. */
  refreshingId: string;
  refreshList(): Promise<void>;
  refreshRow(id: string): Promise<void>;
  activate(id: string): Promise<void>;
}

export function useAccountRows(): AccountRows {
  const accounts = useAppStore((state) => state.accounts);
  const setAccounts = useAppStore((state) => state.setAccounts);
  const [sort, setSort] = useState<SortDescriptor>(initialAccountSort);
  const [refreshingId, setRefreshingId] = useState('');

  useEffect(() => {
    reloadAccounts()
      .then(setAccounts)
      .catch(() => undefined);
  }, [setAccounts]);

  const rows = useMemo(() => sortAccounts(accounts, sort), [accounts, sort]);

  const store = useCallback(
    (list: TradingAccount[] | null) => {
      if (list !== null) setAccounts(list);
    },
    [setAccounts],
  );

  const refreshList = useCallback(async () => store(await refreshAccountList()), [store]);

  const refreshRow = useCallback(
    async (id: string) => {
      setRefreshingId(id);
      try {
        store(await refreshAccount(id));
      } finally {
        setRefreshingId('');
      }
    },
    [store],
  );

  const activate = useCallback(async (id: string) => store(await activateAccount(id)), [store]);

  return { count: accounts.length, rows, sort, setSort, refreshingId, refreshList, refreshRow, activate };
}
