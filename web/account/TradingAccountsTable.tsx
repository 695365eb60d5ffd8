import {
  Add,
  Avatar,
  Badge,
  Button,
  ButtonUtility,
  Copy,
  copyToClipboard,
  DocumentText,
  Edit2,
  Refresh2,
  Share,
  Table,
  TableCard,
  Trash,
  formatCurrencyAmount,
} from '../frame';
import { ConnectAlpacaOAuthDialog } from './ConnectAlpacaOAuthDialog';
import { OAuthSignInNotice } from './OAuthSignInNotice';
import { AccountDetailsDialog, DeleteTradingAccountDialog, EditTradingAccountDialog } from './tradingAccountDialogs';
import { accountModeLabel } from './tradingAccountsModel';
import { TradingSharingDialog } from './TradingSharingDialog';
import { useAccountDialogs } from './useAccountDialogs';
import { useAccountRows } from './useAccountRows';
import { useOAuthConnection } from './useOAuthConnection';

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
  const { count, rows, sort, setSort, refreshingId, refreshList, refreshRow, activate } = useAccountRows();
  const dialogs = useAccountDialogs();
  const oauth = useOAuthConnection();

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
              <Button variant="secondary" size="sm" icon={<Refresh2 {...icon} />} onClick={() => void refreshList()}>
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
                      onClick={() => void activate(account.id)}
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
                      onClick={() => dialogs.openSharing(account)}
                    />
                    <ButtonUtility
                      icon={<DocumentText {...icon} />}
                      tooltip="Details"
                      aria-label="Details"
                      onClick={() => void dialogs.openDetails(account)}
                    />
                    <ButtonUtility
                      icon={<Refresh2 {...icon} />}
                      tooltip="Refresh"
                      aria-label="Refresh"
                      loading={refreshingId !== '' && refreshingId === account.id}
                      onClick={() => void refreshRow(account.id)}
                    />
                    <ButtonUtility
                      icon={<Edit2 {...icon} />}
                      tooltip="Edit"
                      aria-label="Edit"
                      onClick={() => dialogs.openEdit(account)}
                    />
                    <ButtonUtility
                      icon={<Trash {...icon} />}
                      color="destructive"
                      tooltip="Delete"
                      aria-label="Delete"
                      onClick={() => dialogs.openDelete(account)}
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
      <TradingSharingDialog
        open={dialogs.sharingRecord !== null}
        onClose={dialogs.closeAll}
        account={dialogs.sharingRecord}
      />
      <EditTradingAccountDialog
        open={dialogs.editOpen}
        onClose={dialogs.closeAll}
        accountId={dialogs.chosenId}
        name={dialogs.chosenName}
        setSelectedAccountName={dialogs.setChosenName}
      />
      <DeleteTradingAccountDialog
        open={dialogs.deleteOpen}
        onClose={dialogs.closeDelete}
        accountId={dialogs.chosenId}
        name={dialogs.chosenName}
        setSelectedAccountName={dialogs.setChosenName}
      />
      <AccountDetailsDialog
        open={dialogs.detailsOpen}
        onClose={dialogs.closeDetails}
        accountName={dialogs.chosenName}
        data={dialogs.details}
        loading={dialogs.detailsLoading}
      />
    </div>
  );
}
