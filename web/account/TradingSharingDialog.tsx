import { useEffect, useState } from 'react';
import { useNavigate } from 'react-router';
import { Button, Modal, openExternalUrl, Toggle, updateTradingAccount, useAppStore, type TradingAccount } from '../frame';
import { signedInOwner } from './performancePublisher';
import { toastAccountError } from './tradingAccountsModel';
import {
  accountSizeOf,
  mergeSharingAnswer,
  patchSharing,
  publicPerformanceUrl,
  readTradingPublish,
  type SharingRequest,
} from './tradingPublish';

export const sharingFailedText = 'Could not update sharing settings.';

interface Switches {
  publish: boolean;
  isPublic: boolean;
  slug: string | null;
  url: string | null;
}

export interface TradingSharingDialogProps {
  open: boolean;
  onClose(): void;
  account: TradingAccount | null;
}

/** Switches an account's performance publishing and its public link on and off. */
export function TradingSharingDialog({ open, onClose, account }: TradingSharingDialogProps) {
  const navigate = useNavigate();
  const stored = useAppStore((state) => state.accounts.find((record) => record.id === account?.id));
  const signedIn = useAppStore((state) => state.isAuthenticated === true && state.user !== undefined);
  const setAccounts = useAppStore((state) => state.setAccounts);
  const shown = stored ?? account;
  const record = readTradingPublish(shown);
  const [busy, setBusy] = useState(false);
  const [switches, setSwitches] = useState<Switches>(() => switchesOf(shown));

  // The stored record wins each time it changes while the dialog is open (the publisher writes it too).
  const storedPublish = shown?.trading_publish;
  useEffect(() => {
    if (open) setSwitches(switchesOf({ trading_publish: storedPublish }));
  }, [open, storedPublish]);

  if (!shown?.id) return null;
  const close = () => {
    if (!busy) onClose();
  };

  const send = async (request: SharingRequest, shownNow: Partial<Switches>) => {
    setBusy(true);
    setSwitches((current) => ({ ...current, ...shownNow }));
    const answer = await patchSharing(request);
    if (!answer.success) {
      setSwitches(switchesOf(useAppStore.getState().accounts.find((item) => item.id === shown.id) ?? shown));
      toastAccountError(answer.error, sharingFailedText);
      setBusy(false);
      return;
    }
    try {
      const current = useAppStore.getState().accounts.find((item) => item.id === shown.id) ?? shown;
      const merged = mergeSharingAnswer(readTradingPublish(current), answer);
      // Only the user who switched publishing on publishes this account.
      if (request.publishing_enabled === true) merged.owner_email = signedInOwner();
      const list = await updateTradingAccount(shown.id, { trading_publish: { ...merged } });
      setAccounts(list);
      setSwitches(switchesOf({ trading_publish: { ...merged } }));
    } catch (error) {
      toastAccountError(error, sharingFailedText);
    } finally {
      setBusy(false);
    }
  };

  const switchPublish = (on: boolean) => {
    const base: SharingRequest = { external_account_id: shown.id, publishing_enabled: on };
    if (!on) return void send(base, { publish: false });
    const size = accountSizeOf(shown);
    const currency = typeof shown.currency === 'string' && shown.currency !== '' ? shown.currency : 'USD';
    return void send(
      {
        ...base,
        visibility: 'private',
        ...(shown.name ? { name: shown.name } : {}),
        ...(size === undefined ? {} : { account_size: size }),
        currency,
      },
      { publish: true, isPublic: false },
    );
  };

  const switchPublic = (on: boolean) =>
    void send({ external_account_id: shown.id, visibility: on ? 'public' : 'private' }, { isPublic: on });

  const link = publicPerformanceUrl({ public_slug: switches.slug, public_url: switches.url });
  return (
    <Modal
      open={open}
      onClose={close}
      size="sm"
      title="Trading data sharing"
      description={`Control whether ${shown.name || 'this account'} publishes performance to Orvantelix.`}
      closeOnEscape={!busy}
      closeOnOverlay={!busy}
      hideClose={busy}
      footer={
        <Button variant="secondary" size="sm" disabled={busy} onClick={close}>
          Close
        </Button>
      }
    >
      {!signedIn ? (
        <div className="flex flex-col gap-3">
          <p className="text-sm text-[var(--color-text-secondary)]">
            Sign in to publish trading data to your Orvantelix account.
          </p>
          <Button
            variant="primary"
            size="sm"
            onClick={() => {
              onClose();
              void navigate('/settings');
            }}
          >
            Go to Settings
          </Button>
        </div>
      ) : (
        <div className="flex flex-col gap-4">
          <Toggle
            label="Publish my trading data"
            hint="Sync balance, equity, and trades daily to Orvantelix."
            checked={switches.publish}
            disabled={busy}
            onChange={switchPublish}
          />
          {switches.publish && (
            <Toggle
              label="Share publicly"
              hint="When on, anyone with your link can view published stats."
              checked={switches.isPublic}
              disabled={busy}
              onChange={switchPublic}
            />
          )}
          {switches.publish && link !== undefined && (
            <div className="flex flex-col gap-1">
              <span className="text-xs font-semibold uppercase text-[var(--color-text-tertiary)]">Public link</span>
              <a
                href={link}
                target="_blank"
                rel="noopener noreferrer"
                // The desktop web view does not hand link targets to the system: the opener does.
                onClick={(event) => {
                  event.preventDefault();
                  void openExternalUrl(link);
                }}
                className="break-all text-sm text-[var(--color-brand-primary)]"
              >
                {link}
              </a>
            </div>
          )}
          {!switches.publish && record.last_synced_at !== null && (
            <p className="text-xs text-[var(--color-text-tertiary)]">
              Publishing is off. Previously synced data remains on the server but is hidden from public view.
            </p>
          )}
        </div>
      )}
    </Modal>
  );
}

function switchesOf(account: Pick<TradingAccount, 'trading_publish'> | null | undefined): Switches {
  const record = readTradingPublish(account);
  return {
    publish: record.publishing_enabled,
    isPublic: record.visibility === 'public',
    slug: record.public_slug,
    url: record.public_url,
  };
}
