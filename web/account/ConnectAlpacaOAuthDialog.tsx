import { useEffect, useState } from 'react';
import {
  appName,
  Button,
  checkAuthorizeUrl,
  Checkbox,
  clearHandledOAuthLink,
  consoleErrorText,
  Input,
  isInsideShell,
  Link21,
  logOAuthStartDiagnostics,
  logRemoteError,
  Modal,
  openExternalUrl,
  remoteServerBaseUrl,
  removeOAuthAccounts,
  Select,
  siteUrl,
  startAlpacaOAuth,
  type TradingAccount,
} from '../frame';
import { oauthEnvironments, oauthReturnUrl, openOAuthWindow, type OAuthEnvironment } from './oauthConnection';
import { beginOAuthConnection, endOAuthConnection } from './oauthReturnGate';
import { toastAccountError } from './tradingAccountsModel';

export const oauthStartFailedText = 'Could not start Alpaca OAuth.';
export const connectionNameMissingText = 'Enter a name for this connection.';

export interface ConnectAlpacaOAuthDialogProps {
  open: boolean;
  onClose(): void;
  onAuthBrowserOpened(opened: { authorizeUrl: string }): void;
  onOAuthConnectionsRemoved(accounts: TradingAccount[]): void;
  /** While a start runs (the stored OAuth accounts are being removed and the remote service asked). */
  onBusyChange?(busy: boolean): void;
}

const environmentItems = oauthEnvironments.map(({ id, label }) => ({ id, label }));

function Strong({ children }: { children: string }) {
  return <strong className="font-semibold text-[var(--color-text-primary)]">{children}</strong>;
}

/** Names a new Alpaca connection, confirms the broker's disclosure and starts the sign-in. */
export function ConnectAlpacaOAuthDialog({
  open,
  onClose,
  onAuthBrowserOpened,
  onOAuthConnectionsRemoved,
  onBusyChange,
}: ConnectAlpacaOAuthDialogProps) {
  const inShell = isInsideShell();
  const [name, setName] = useState('');
  const [environment, setEnvironment] = useState<OAuthEnvironment>('paper');
  const [busy, setBusy] = useState(false);
  const [validation, setValidation] = useState('');
  const [confirmed, setConfirmed] = useState(false);

  useEffect(() => {
    if (open) setConfirmed(false);
  }, [open]);

  const setBusyFlag = (value: boolean) => {
    setBusy(value);
    onBusyChange?.(value);
  };

  const start = async () => {
    const label = name.trim();
    if (label === '') {
      setValidation(connectionNameMissingText);
      return;
    }
    setBusyFlag(true);
    setValidation('');
    try {
      clearHandledOAuthLink();
      onOAuthConnectionsRemoved(await removeOAuthAccounts());
      const env = environment === 'live' ? 'live' : 'paper';
      beginOAuthConnection();
      const { authorizeUrl } = await startAlpacaOAuth({ returnUrl: oauthReturnUrl(), connectionLabel: label, env });
      const problem = checkAuthorizeUrl(authorizeUrl);
      if (problem) {
        endOAuthConnection();
        toastAccountError(problem, oauthStartFailedText);
        return;
      }
      logOAuthStartDiagnostics(authorizeUrl);
      await openOAuthWindow(authorizeUrl);
      onAuthBrowserOpened({ authorizeUrl });
      onClose();
    } catch (error) {
      endOAuthConnection();
      console.error('Alpaca OAuth start failed:', consoleErrorText(error));
      const message = error instanceof Error && error.message ? error.message : oauthStartFailedText;
      toastAccountError(message, oauthStartFailedText);
      void logRemoteError(`Alpaca OAuth start failed (ZV ${remoteServerBaseUrl}): ${message}`, 'alpaca_oauth_start');
    } finally {
      setBusyFlag(false);
    }
  };

  return (
    <Modal
      open={open}
      onClose={onClose}
      size="lg"
      icon={<Link21 size={24} variant="Bulk" color="currentColor" />}
      title="Connect Alpaca (OAuth)"
      description={
        inShell
          ? `Alpaca opens in a separate window with a normal title bar and Close button, or in your browser if that window cannot be created. Your credentials are stored securely with ${appName}.`
          : `You will sign in on Alpaca and approve access. Your credentials are stored securely with ${appName}.`
      }
    >
      <div className="flex flex-col gap-4">
        {validation && (
          <div
            role="alert"
            className="rounded-lg border border-[var(--color-error)] px-3 py-2 text-sm text-[var(--color-error)]"
          >
            {validation}
          </div>
        )}
        <Select
          items={environmentItems}
          value={environment}
          onValueChange={(id) => setEnvironment(id === 'live' ? 'live' : 'paper')}
        />
        <Input
          label="Account name"
          placeholder="e.g. Paper strategy"
          value={name}
          onChange={(event) => setName(event.target.value)}
        />
        <section
          aria-labelledby="alpaca-oauth-disclosure"
          className="rounded-lg border border-[var(--color-border-primary)] p-3 text-sm text-[var(--color-text-secondary)]"
        >
          <h4 id="alpaca-oauth-disclosure" className="mb-1 font-semibold text-[var(--color-text-primary)]">
            Authorize {appName}
          </h4>
          <p>
            By allowing <Strong>{appName}</Strong> to access your Alpaca account, you are granting <Strong>{appName}</Strong>{' '}
            access to your account information and authorization to place transactions in your account at your direction.
            Alpaca does not warrant or guarantee that <Strong>{appName}</Strong> will work as advertised or expected. Before
            authorizing,{' '}
            <a
              href={siteUrl}
              className="underline"
              onClick={(event) => {
                event.preventDefault();
                void openExternalUrl(siteUrl);
              }}
            >
              learn more about {appName}
            </a>
            .
          </p>
        </section>
        <Checkbox
          size="sm"
          checked={confirmed}
          onChange={setConfirmed}
          label="I have read the disclosure above and understand it before connecting to Alpaca."
        />
        <Button fullWidth disabled={busy || !confirmed} isLoading={busy} onClick={() => void start()}>
          {inShell ? 'Open Alpaca sign-in' : 'Continue to Alpaca'}
        </Button>
      </div>
    </Modal>
  );
}
