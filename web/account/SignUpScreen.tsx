import { linkButton } from './LoginForm';

/** The registration screen (its form comes with the account area). */
export function SignUpScreen({ onSignInClick }: { onSignInClick(): void }) {
  return (
    <div className="flex h-full items-center justify-center p-6">
      <div className="flex w-full max-w-[400px] flex-col gap-4">
        <h1 className="text-left text-2xl font-semibold text-[var(--color-text-primary)]">Create an account</h1>
        <p className="text-sm text-[var(--color-text-secondary)]">
          Already have an account?{' '}
          <button type="button" className={linkButton} onClick={onSignInClick}>
            Sign in
          </button>
        </p>
      </div>
    </div>
  );
}
