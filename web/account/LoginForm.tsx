import { useState, type FormEvent, type ReactNode } from 'react';
import { ArrowRight, Button, Eye, EyeSlash, friendlyErrorMessage, Input, Lock, Sms } from '../frame';
import { AuthErrorBadge, AuthSuccessBadge } from './AuthBadges';

export interface AuthStatus {
  success?: boolean;
  message?: string;
}

export interface LoginFormProps {
  heading: string;
  subheading: string;
  productName: string;
  logo: ReactNode;
  loginSuccessFul: AuthStatus;
  onSignIn(credentials: { email: string; password: string }): Promise<void>;
  onForgotPassword(): void;
  onSignUpClick(): void;
}

const signInFailedText = 'Sign in failed. Please try again.';

const iconProps = { size: 18, variant: 'Linear', color: 'currentColor' } as const;

/** A text button that reads like a link. */
export const linkButton = 'border-0 bg-transparent p-0 text-sm font-medium text-[var(--color-lime)] hover:underline';

/** The sign-in form with its side panel. */
export function LoginForm({
  heading,
  subheading,
  productName,
  logo,
  loginSuccessFul,
  onSignIn,
  onForgotPassword,
  onSignUpClick,
}: LoginFormProps) {
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [showPassword, setShowPassword] = useState(false);
  const [error, setError] = useState('');
  const [submitting, setSubmitting] = useState(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (submitting) return;
    setError('');
    if (email === '' || password === '') {
      setError('Please fill in all fields.');
      return;
    }
    setSubmitting(true);
    try {
      await onSignIn({ email, password });
    } catch (thrown) {
      // A request the web view could not make is worded by the web view; the error texts turn it into ours.
      setError(
        thrown instanceof Error ? friendlyErrorMessage(thrown.message, { fallback: signInFailedText }) : signInFailedText,
      );
    } finally {
      setSubmitting(false);
    }
  };

  const status = loginSuccessFul;
  const showStatus = (status.success === true || status.success === false) && Boolean(status.message);

  return (
    <div className="flex h-full min-h-0 w-full">
      <div className="flex flex-1 items-center justify-center overflow-auto p-6">
        <div className="flex w-full max-w-[400px] flex-col gap-6">
          <div className="flex flex-col gap-2">
            <h1 className="text-left text-2xl font-semibold text-[var(--color-text-primary)]">{heading}</h1>
            <p className="text-sm text-[var(--color-text-secondary)]">{subheading}</p>
          </div>
          {showStatus ? (
            status.success ? (
              <AuthSuccessBadge size="lg">{status.message}</AuthSuccessBadge>
            ) : (
              <AuthErrorBadge size="lg">{status.message}</AuthErrorBadge>
            )
          ) : null}
          <form className="flex flex-col gap-4" onSubmit={(event) => void submit(event)} noValidate>
            {error ? (
              <div
                role="alert"
                className="rounded border border-[var(--color-error)] px-3 py-2 text-sm text-[var(--color-error)]"
              >
                {error}
              </div>
            ) : null}
            <Input
              label="Email/Username"
              type="text"
              placeholder="Enter your email/username"
              autoComplete="email"
              leadingIcon={<Sms {...iconProps} />}
              value={email}
              onChange={(event) => setEmail(event.target.value)}
            />
            <Input
              label="Password"
              type={showPassword ? 'text' : 'password'}
              placeholder="Enter your password"
              autoComplete="current-password"
              leadingIcon={<Lock {...iconProps} />}
              value={password}
              onChange={(event) => setPassword(event.target.value)}
              trailingButton={
                <button
                  type="button"
                  aria-label="Toggle password visibility"
                  className="flex h-full items-center rounded-none border-0 bg-transparent px-3 py-0 text-[var(--color-text-tertiary)]"
                  onClick={() => setShowPassword((shown) => !shown)}
                >
                  {showPassword ? <EyeSlash {...iconProps} /> : <Eye {...iconProps} />}
                </button>
              }
            />
            <div className="flex justify-end">
              <button type="button" className={linkButton} onClick={onForgotPassword}>
                Forgot password?
              </button>
            </div>
            <Button
              type="submit"
              variant="primary"
              size="md"
              fullWidth
              isLoading={submitting}
              showTextWhileLoading
              trailingIcon={submitting ? undefined : <ArrowRight {...iconProps} />}
            >
              Sign in
            </Button>
          </form>
          <p className="text-center text-sm text-[var(--color-text-secondary)]">
            Don&apos;t have an account?{' '}
            <button type="button" className={linkButton} onClick={onSignUpClick}>
              Sign up
            </button>
          </p>
        </div>
      </div>
      <div className="flex flex-1 items-center justify-center p-6 max-[860px]:hidden">
        <div className="flex h-full w-full flex-col items-center justify-center gap-4 rounded-2xl bg-[var(--color-bg-lime-strong)]">
          <div className="flex h-[104px] w-[104px] items-center justify-center">{logo}</div>
          <h2 className="text-2xl font-semibold text-[var(--color-text-primary)]">{productName}</h2>
          <p className="text-sm text-[var(--color-text-secondary)]">powered by Finance</p>
        </div>
      </div>
    </div>
  );
}
