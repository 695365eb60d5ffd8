import { brokerSettings, Button, CloseCircle, isInsideShell, Refresh2 } from '../frame';

export interface OAuthSignInNoticeProps {
  /** The remote service's origin. */
  serverOrigin: string;
  canReset: boolean;
  resetting: boolean;
  onReset(): void;
  onDismiss(): void;
}

/** Stands above the accounts while a broker sign-in runs elsewhere (its own window or the browser). */
export function OAuthSignInNotice({ serverOrigin, canReset, resetting, onReset, onDismiss }: OAuthSignInNoticeProps) {
  const inShell = isInsideShell();
  const bold = (text: string) => <strong className="font-semibold text-[var(--color-text-primary)]">{text}</strong>;
  return (
    <section
      aria-label="Alpaca browser sign-in"
      className="flex flex-wrap items-start justify-between gap-3 rounded-xl border border-[var(--color-border-primary)] p-4 text-sm text-[var(--color-text-secondary)]"
    >
      <div className="flex min-w-0 flex-1 flex-col gap-1">
        <p className="text-xs">Using ZV server: {bold(serverOrigin)}</p>
        {inShell ? (
          <p>
            Alpaca sign-in opened in a {bold('separate window')} (use its title-bar Close). This app stays on Trading
            Accounts; when the flow finishes, your account list updates here. If Alpaca shows an error, the wrong account, or
            auto-login from a previous environment, use {bold('Reset sign-in')} for a fresh login.
          </p>
        ) : (
          <p>
            Alpaca sign-in opened in your {bold('browser')}. When the flow finishes, your account list updates here. If you
            are stuck on a cached login, clear site data for {bold(brokerSettings.oauthDomain)} in the browser or use a
            private window, then connect again.
          </p>
        )}
      </div>
      <div className="flex shrink-0 gap-2">
        {inShell && (
          <Button
            variant="secondary"
            size="sm"
            icon={<Refresh2 size={16} color="currentColor" />}
            title="Close the sign-in window and reopen Alpaca with a fresh session"
            aria-label="Reset Alpaca sign-in"
            disabled={resetting || !canReset}
            onClick={onReset}
          >
            {resetting ? 'Resetting…' : 'Reset sign-in'}
          </Button>
        )}
        <Button
          variant="secondary"
          size="sm"
          icon={<CloseCircle size={16} color="currentColor" />}
          title="Hide this notice (does not close the Alpaca sign-in window)"
          aria-label="Dismiss Alpaca sign-in notice"
          onClick={onDismiss}
        >
          Dismiss
        </Button>
      </div>
    </section>
  );
}
