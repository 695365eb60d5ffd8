import { useCallback, useEffect, useMemo, useState } from 'react';
import {
  Add,
  Avatar,
  Badge,
  Button,
  ButtonUtility,
  consoleErrorText,
  Copy,
  copyToClipboard,
  DocumentText,
  Edit2,
  isObject,
  loadTradingAccounts,
  Refresh2,
  setActiveTradingAccount,
  Share,
  type SortDescriptor,
  Table,
  TableCard,
  type TradingAccount,
  Trash,
  updateTradingAccount,
  useAppStore,
  validateAlpacaApiKey,
  formatCurrencyAmount,
} from '../frame';
import { ConnectAlpacaOAuthDialog } from './ConnectAlpacaOAuthDialog';
import { completePendingOAuthAccount } from './oauthConnection';
import { OAuthSignInNotice } from './OAuthSignInNotice';
import { AccountDetailsDialog, DeleteTradingAccountDialog, EditTradingAccountDialog } from './tradingAccountDialogs';
import {
  accountModeLabel,
  initialAccountSort,
  sortAccounts,
  toastAccountError,
  withoutSecrets,
} from './tradingAccountsModel';
import { TradingSharingDialog } from './TradingSharingDialog';
import { useOAuthConnection } from './useOAuthConnection';

export const refreshFailedText = 'Account refresh failed. Please try again.';
export const oauthRefreshUnavailableText =
  'This account uses Alpaca sign-in. Refresh is not available yet for this connection type.';
export const refreshListFailedText = 'Could not refresh accounts.';
export const detailsFailedText = 'Could not load account details.';
export const emptyAccountsText = 'No accounts found in local config.';
export const emptyRowId = 'accounts-table-empty-row';

const columns: { id: string; label: string; tooltip?: string }[] = [
  { id: 'active', label: 'Active' },
  { id: 'account_number', label: 'Account Number' },
  { id: 'name', label: 'Name' },
  { id: 'currency', label: 'Currency' },
  { id: 'mode', label: 'Mode' },
  { id: 'buying_power', label: 'Buying Power', tooltip: "The account's current buying power" },
  { id: 'cash', label: 'Cash' },
  { id: 'status', label: 'Status' },
  { id: 'crypto_status', label: 'Crypto Status' },
  { id: 'trading_blocked', label: 'Trading Blocked' },
];

const icon = { size: 16, color: 'currentColor' } as const;

function amount(value: unknown, currency: unknown): string {
  const number = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  if (!Number.isFinite(number)) return '--';
  return formatCurrencyAmount(number, typeof currency === 'string' && currency !== '' ? currency : undefined);
}

function StatusBadge({ value }: { value: unknown }) {
  return (
    <Badge size="sm" dot variant={value === 'ACTIVE' ? 'success' : 'section'}>
      {value === undefined || value === null ? '' : String(value)}
    </Badge>
  );
}

/** The stored broker accounts with their row actions, the dialogs they open and the OAuth connection. */
export function TradingAccountsTable() {
  const accounts = useAppStore((state) => state.accounts);
  const setAccounts = useAppStore((state) => state.setAccounts);
  const [sort, setSort] = useState<SortDescriptor>(initialAccountSort);
  const [refreshing, setRefreshing] = useState<{ busy: boolean; id: string }>({ busy: false, id: '' });
  const [chosenId, setChosenId] = useState('');
  const [chosenName, setChosenName] = useState('');
  const [editOpen, setEditOpen] = useState(false);
  const [deleteOpen, setDeleteOpen] = useState(false);
  const [detailsOpen, setDetailsOpen] = useState(false);
  const [details, setDetails] = useState<unknown>(undefined);
  const [detailsLoading, setDetailsLoading] = useState(false);
  const [sharingRecord, setSharingRecord] = useState<TradingAccount | null>(null);
  const oauth = useOAuthConnection();

  const reload = useCallback(async () => {
    const list = await loadTradingAccounts({ forceReload: true });
    setAccounts(list);
    return list;
  }, [setAccounts]);

  useEffect(() => {
    reload().catch(() => undefined);
  }, [reload]);

  const rows = useMemo(() => sortAccounts(accounts, sort), [accounts, sort]);

  const refreshAccountList = async () => {
    let list: TradingAccount[];
    try {
      list = await reload();
    } catch {
      return;
    }
    try {
      const result = await completePendingOAuthAccount({ withRetry: false });
      if (!result.success && list.length === 0) toastAccountError(result.error, refreshListFailedText);
    } catch {
      if (list.length === 0) toastAccountError(refreshListFailedText, refreshListFailedText);
    }
  };

  const refreshAccount = async (id: string) => {
    setRefreshing({ busy: true, id });
    try {
      const record = useAppStore.getState().accounts.find((account) => account.id === id);
      if (!record) {
        toastAccountError(refreshFailedText, refreshFailedText);
        return;
      }
      if (record.alpaca_auth === 'oauth' && !record.apiKey) {
        toastAccountError(oauthRefreshUnavailableText, refreshFailedText);
        return;
      }
      const answer = await validateAlpacaApiKey(record.apiKey, record.secret);
      // Only a validation that succeeded is saved: a refused pair keeps the record, and its time, as they were.
      if (!isObject(answer) || answer.success !== true || !isObject(answer.account)) {
        toastAccountError(isObject(answer) ? answer.error : undefined, refreshFailedText);
        return;
      }
      setAccounts(await updateTradingAccount(id, { ...record, ...answer.account }));
    } catch (error) {
      console.error('Failed to refresh trading account:', consoleErrorText(error));
      toastAccountError(consoleErrorText(error), refreshFailedText);
    } finally {
      setRefreshing({ busy: false, id: '' });
    }
  };

  const activateAccount = async (id: string) => {
    try {
      setAccounts(await setActiveTradingAccount(id));
    } catch {
      // The account is no longer stored: the list stays as it is.
    }
  };

  const openAccountDetails = async (record: TradingAccount) => {
    setChosenName(record.name);
    setDetailsOpen(true);
    setDetailsLoading(true);
    setDetails(withoutSecrets(record));
    try {
      if (record.alpaca_auth === 'oauth') return;
      const answer = await validateAlpacaApiKey(record.apiKey, record.secret);
      if (isObject(answer) && answer.success === true && isObject(answer.account)) {
        setDetails(withoutSecrets(answer.account));
      } else {
        toastAccountError(isObject(answer) ? answer.error : undefined, detailsFailedText);
      }
    } catch {
      toastAccountError(detailsFailedText, detailsFailedText);
    } finally {
      setDetailsLoading(false);
    }
  };

  const choose = (record: TradingAccount) => {
    setChosenId(record.id);
    setChosenName(record.name);
  };

  const closeAll = () => {
    setEditOpen(false);
    setDeleteOpen(false);
    setDetailsOpen(false);
    setSharingRecord(null);
  };

  const count = accounts.length;
  return (
    <div className="flex flex-col gap-4">
      <ConnectAlpacaOAuthDialog {...oauth.dialogProps} />
      {oauth.noticeVisible && (
        <OAuthSignInNotice
          serverOrigin={oauth.serverOrigin}
          canReset={oauth.authorizeUrl !== ''}
          resetting={oauth.resetting}
          onReset={() => void oauth.reset()}
          onDismiss={oauth.dismissNotice}
        />
      )}
      <TableCard.Root size="sm">
        <TableCard.Header
          title="Your Accounts"
          // The card head's own pill, in the case it is written in ("2 accounts").
          badge={`${count} account${count > 1 ? 's' : ''}`}
          contentTrailing={
            <div className="flex gap-2">
              <Button variant="secondary" size="sm" icon={<Refresh2 {...icon} />} onClick={() => void refreshAccountList()}>
                Refresh Table
              </Button>
              <Button variant="secondary" size="sm" icon={<Add {...icon} />} onClick={oauth.openDialog}>
                Connect Alpaca Account
              </Button>
            </div>
          }
        />
        <Table aria-label="Trading accounts" sortDescriptor={sort} onSortChange={setSort}>
          <Table.Header>
            {columns.map((column) => (
              <Table.Head key={column.id} id={column.id} label={column.label} tooltip={column.tooltip} allowsSorting />
            ))}
            <Table.Head id="actions" label="Actions" className="text-right" />
          </Table.Header>
          <Table.Body>
            {rows.map((account) => (
              <Table.Row key={account.id} id={account.id}>
                <Table.Cell>
                  <span className="cursor-pointer">
                    <Badge
                      size="sm"
                      dot
                      variant={account.torvane_active === true ? 'success' : 'section'}
                      onClick={() => void activateAccount(account.id)}
                    >
                      {account.torvane_active === true ? 'ACTIVE' : 'ACTIVATE'}
                    </Badge>
                  </span>
                </Table.Cell>
                <Table.Cell>
                  {account.account_number ? (
                    <span className="flex items-center gap-1">
                      {String(account.account_number)}
                      <ButtonUtility
                        size="xs"
                        icon={<Copy {...icon} size={12} />}
                        tooltip="Copy account number"
                        aria-label="Copy account number"
                        onClick={() => void copyToClipboard(String(account.account_number))}
                      />
                    </span>
                  ) : (
                    '-'
                  )}
                </Table.Cell>
                <Table.Cell>
                  <span className="flex items-center gap-2 whitespace-nowrap text-[14px] font-medium">
                    <Avatar
                      size="xs"
                      src={typeof account.avatarUrl === 'string' ? account.avatarUrl : undefined}
                      alt={account.name ?? ''}
                    />
                    {account.name}
                  </span>
                </Table.Cell>
                <Table.Cell>{typeof account.currency === 'string' ? account.currency : ''}</Table.Cell>
                <Table.Cell>
                  <Badge size="sm" dot variant={accountModeLabel(account) === 'LIVE' ? 'error' : 'warning'}>
                    {accountModeLabel(account)}
                  </Badge>
                </Table.Cell>
                <Table.Cell>{amount(account.buying_power, account.currency)}</Table.Cell>
                <Table.Cell>{amount(account.cash, account.currency)}</Table.Cell>
                <Table.Cell>
                  <StatusBadge value={account.status} />
                </Table.Cell>
                <Table.Cell>
                  <StatusBadge value={account.crypto_status} />
                </Table.Cell>
                <Table.Cell>
                  <Badge size="sm" dot variant={account.trading_blocked === true ? 'error' : 'success'}>
                    {account.trading_blocked === true ? 'Blocked' : 'False'}
                  </Badge>
                </Table.Cell>
                <Table.Cell>
                  <span className="flex justify-end gap-1">
                    <ButtonUtility
                      icon={<Share {...icon} />}
                      tooltip="Data sharing"
                      aria-label="Data sharing"
                      onClick={() => setSharingRecord(account)}
                    />
                    <ButtonUtility
                      icon={<DocumentText {...icon} />}
                      tooltip="Details"
                      aria-label="Details"
                      onClick={() => void openAccountDetails(account)}
                    />
                    <ButtonUtility
                      icon={<Refresh2 {...icon} />}
                      tooltip="Refresh"
                      aria-label="Refresh"
                      loading={refreshing.busy && refreshing.id === account.id}
                      onClick={() => void refreshAccount(account.id)}
                    />
                    <ButtonUtility
                      icon={<Edit2 {...icon} />}
                      tooltip="Edit"
                      aria-label="Edit"
                      onClick={() => {
                        choose(account);
                        setEditOpen(true);
                      }}
                    />
                    <ButtonUtility
                      icon={<Trash {...icon} />}
                      color="destructive"
                      tooltip="Delete"
                      aria-label="Delete"
                      onClick={() => {
                        choose(account);
                        setDeleteOpen(true);
                      }}
                    />
                  </span>
                </Table.Cell>
              </Table.Row>
            ))}
            {count > 0 && (
              <Table.Row id={emptyRowId}>
                {[...columns, { id: 'actions' }].map((column) => (
                  <Table.Cell key={column.id}>{'\u00a0'}</Table.Cell>
                ))}
              </Table.Row>
            )}
          </Table.Body>
        </Table>
        {count === 0 && <p className="py-6 text-center text-sm text-[var(--color-text-tertiary)]">{emptyAccountsText}</p>}
      </TableCard.Root>
      <TradingSharingDialog open={sharingRecord !== null} onClose={closeAll} account={sharingRecord} />
      <EditTradingAccountDialog
        open={editOpen}
        onClose={closeAll}
        accountId={chosenId}
        name={chosenName}
        setSelectedAccountName={setChosenName}
      />
      <DeleteTradingAccountDialog
        open={deleteOpen}
        onClose={() => {
          setDeleteOpen(false);
          setEditOpen(false);
        }}
        accountId={chosenId}
        name={chosenName}
        setSelectedAccountName={setChosenName}
      />
      <AccountDetailsDialog
        open={detailsOpen}
        onClose={() => setDetailsOpen(false)}
        accountName={chosenName}
        data={details}
        loading={detailsLoading}
      />
    </div>
  );
}
