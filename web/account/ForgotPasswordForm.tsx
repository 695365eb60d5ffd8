import { linkButton, type AuthStatus } from './LoginForm';

export interface ForgotPasswordFormProps {
  status: AuthStatus;
  setStatus(status: AuthStatus): void;
  onBackToLogin(): void;
}

/** The password reset (its steps come with the account area). */
export function ForgotPasswordForm({ onBackToLogin }: ForgotPasswordFormProps) {
  return (
    <div className="flex h-full items-center justify-center p-6">
      <div className="flex w-full max-w-[400px] flex-col gap-4">
        <h1 className="text-left text-2xl font-semibold text-[var(--color-text-primary)]">Forgot password?</h1>
        <button type="button" className={`self-start ${linkButton}`} onClick={onBackToLogin}>
          Back to log in
        </button>
      </div>
    </div>
  );
}
