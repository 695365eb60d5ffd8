import { useEffect, useState } from 'react';
import {
  Button,
  ConfirmActionDialog,
  consoleErrorText,
  deleteTradingAccount,
  friendlyErrorMessage,
  Input,
  Modal,
  Select,
  toastError,
  updateTradingAccount,
  useAppStore,
  useBusy,
  validateAlpacaApiKey,
  withSecretsHeld,
  type TradingAccount,
  isObject,
} from '../frame';
import { formatDetailValue } from './tradingAccountsModel';

export const editNoAccountText = 'Failed to get account. Please check your credentials and try again.';
export const editOtherAccountText = 'The API credentials belong to a different account.';
export const editFailedText = 'Failed to update account. Please check your credentials.';
export const deleteFailedText = 'Could not delete the account. Try again.';

const brokerItems = [{ id: 'alpaca', label: 'Alpaca' }];

interface AccountDialogProps {
  open: boolean;
  onClose(): void;
  accountId: string;
  name: string;
  setSelectedAccountName(name: string): void;
}

type EditForm = Partial<TradingAccount> & { name: string; apiKey: string; secret: string };
const emptyForm: EditForm = { name: '', apiKey: '', secret: '' };

/** Changes an account's name and key pair once the broker confirms the pair belongs to the same account. */
export function EditTradingAccountDialog({ open, onClose, accountId, name, setSelectedAccountName }: AccountDialogProps) {
  const accounts = useAppStore((state) => state.accounts);
  const setAccounts = useAppStore((state) => state.setAccounts);
  const [form, setForm] = useState<EditForm>(emptyForm);
  const { busy, run } = useBusy();

  // A new choice of account or a new stored list resets the form (unsaved typing goes with it).
  useEffect(() => {
    const record = accounts.find((account) => account.id === accountId);
    setForm(record ? { ...record, apiKey: record.apiKey ?? '', secret: record.secret ?? '' } : emptyForm);
  }, [accountId, accounts]);

  if (!accountId) return null;

  // The typed pair is held until the failure is logged, so an engine error that echoes it is scrubbed.
  const update = () =>
    run(() =>
      withSecretsHeld([form.apiKey, form.secret], async () => {
        try {
          const answer = await validateAlpacaApiKey(form.apiKey, form.secret);
          const account = isObject(answer) && isObject(answer.account) ? answer.account : undefined;
          if (!account) {
            toastError(editNoAccountText);
            return;
          }
          if (account.id !== form.id) {
            toastError(editOtherAccountText);
            return;
          }
          const changes = { ...account, name: form.name, apiKey: form.apiKey, secret: form.secret };
          setAccounts(await updateTradingAccount(accountId, changes));
          onClose();
          setSelectedAccountName('');
        } catch (error) {
          console.error('Failed to update trading account:', consoleErrorText(error));
          toastError(editFailedText);
        }
      }),
    );

  const field = (key: 'name' | 'apiKey' | 'secret') => ({
    value: form[key],
    onChange: (event: { target: { value: string } }) => setForm((old) => ({ ...old, [key]: event.target.value })),
  });

  return (
    <Modal
      open={open}
      onClose={onClose}
      size="sm"
      title="Edit Trading Account"
      description={`Update ${name}'s trading account credentials and information.`}
    >
      <form
        className="flex flex-col gap-3"
        noValidate
        onSubmit={(event) => {
          event.preventDefault();
          void update();
        }}
      >
        <Select label="Broker" items={brokerItems} value="alpaca" disabled />
        <Input label="Name" type="text" placeholder="Account 1" {...field('name')} />
        <Input label="API Key" type="text" placeholder="Enter your API Key" autoComplete="off" {...field('apiKey')} />
        <Input
          label="Secret Key"
          type="password"
          placeholder="Enter your Secret Key"
          autoComplete="new-password"
          {...field('secret')}
        />
        <Button type="submit" fullWidth disabled={busy} isLoading={busy}>
          Update account
        </Button>
      </form>
    </Modal>
  );
}

/** Removes an account (and its key pair) after a confirmation; nothing is sent to the broker. */
export function DeleteTradingAccountDialog({ open, onClose, accountId, name, setSelectedAccountName }: AccountDialogProps) {
  const setAccounts = useAppStore((state) => state.setAccounts);
  const remove = async () => {
    try {
      setAccounts(await deleteTradingAccount(accountId));
      setSelectedAccountName('');
    } catch (error) {
      console.error('Failed to delete trading account:', consoleErrorText(error));
      throw error;
    }
  };
  return (
    <ConfirmActionDialog
      open={open}
      onClose={onClose}
      title="Delete Trading Account"
      description={`Are you sure you want to delete ${name}? This action cannot be undone.`}
      confirmLabel="Delete"
      onConfirm={remove}
      failureText={(error) => friendlyErrorMessage(consoleErrorText(error), { fallback: deleteFailedText })}
    />
  );
}

/** Every own field of the data as a definition list, keys in locale order. */
export function AccountDetailsList({ data }: { data: unknown }) {
  const keys = isObject(data) ? Object.keys(data).sort((a, b) => a.localeCompare(b)) : [];
  if (!isObject(data) || keys.length === 0) {
    return <p className="text-sm text-[var(--color-text-tertiary)]">No account details available.</p>;
  }
  return (
    <dl className="grid grid-cols-1 gap-x-4 gap-y-2 sm:grid-cols-[minmax(10rem,auto)_1fr]">
      {keys.map((key) => (
        <div key={key} className="contents">
          <dt className="text-xs font-semibold uppercase text-[var(--color-text-tertiary)]">{key}</dt>
          <dd className="whitespace-pre-wrap break-all font-mono text-xs text-[var(--color-text-primary)]">
            {formatDetailValue(data[key])}
          </dd>
        </div>
      ))}
    </dl>
  );
}

export interface AccountDetailsDialogProps {
  open: boolean;
  onClose(): void;
  accountName: string;
  data: unknown;
  loading?: boolean;
}

export function AccountDetailsDialog({ open, onClose, accountName, data, loading = false }: AccountDetailsDialogProps) {
  return (
    <Modal
      open={open}
      onClose={onClose}
      size="lg"
      title="Alpaca Account Details"
      description={
        accountName
          ? `All fields currently returned by Alpaca for ${accountName}.`
          : 'All fields currently returned by Alpaca.'
      }
      bodyClassName="max-h-[min(75vh,560px)] overflow-y-auto"
      footer={
        <Button variant="secondary" size="sm" onClick={onClose}>
          Close
        </Button>
      }
    >
      {loading ? (
        <p className="text-sm text-[var(--color-text-secondary)]">Loading account details from Alpaca...</p>
      ) : (
        <AccountDetailsList data={data} />
      )}
    </Modal>
  );
}
