import { useEffect, useState, type FormEvent } from 'react';
import { ArrowLeft, Input, Key, Lock, Sms, isObject } from '../frame';
import type { AccountCallResult } from './accountService';
import { AuthErrorBadge } from './AuthBadges';
import { authIconProps, AuthSubmitButton, FormErrorBox, PasswordVisibilityButton } from './authParts';
import { linkButton, type AuthStatus } from './LoginForm';
import { passwordStrength, type StrengthLevel } from './passwordStrength';

export type ResetStep = 'forgot' | 'check-email';

/** Seconds before a reset code can be asked for again. */
export const resendCountdownSeconds = 60;
export const minResetPasswordLength = 8;
export const resetFailedText = 'Something went wrong. Please try again.';

export interface ResetPasswordValues {
  email: string;
  token: string;
  password: string;
  confirmPassword: string;
}

export interface ForgotPasswordFormProps {
  onSubmitEmail(email: string): Promise<unknown>;
  onResetPassword(values: ResetPasswordValues): Promise<AccountCallResult>;
  onResend(email: string): Promise<unknown>;
  onBackToLogin(): void;
  forgotPasswordSuccessFul: AuthStatus;
  setForgotPasswordSuccessFul(status: AuthStatus): void;
}

const barColour: Record<StrengthLevel, string> = {
  0: 'var(--color-border-standard)',
  1: 'var(--color-error)',
  2: 'var(--color-warning)',
  3: 'var(--color-lime)',
  4: 'var(--color-lime)',
};

function StrengthMeter({ password }: { password: string }) {
  if (password === '') return null;
  const { level, label } = passwordStrength(password);
  return (
    <div className="flex flex-col gap-1" data-strength-level={level}>
      <div className="flex gap-1" aria-hidden="true">
        {[1, 2, 3, 4].map((bar) => (
          <span
            key={bar}
            data-lit={bar <= level}
            className="h-1 flex-1 rounded-full"
            style={{ background: bar <= level ? barColour[level] : 'var(--color-border-standard)' }}
          />
        ))}
      </div>
      <p className="text-xs text-[var(--color-text-secondary)]">Must be at least 8 characters — {label}</p>
    </div>
  );
}

/** The counter of the resend link: counts down once a second while the step waits for the e-mail. */
function useResendCountdown(step: ResetStep) {
  const [countdown, setCountdown] = useState(resendCountdownSeconds);
  const [canResend, setCanResend] = useState(false);
  useEffect(() => {
    if (step !== 'check-email') return;
    if (countdown <= 0) {
      setCanResend(true);
      return;
    }
    // One timer at a time; a change of the step or the count, or leaving, cancels it.
    const timer = setTimeout(() => setCountdown((left) => left - 1), 1000);
    return () => clearTimeout(timer);
  }, [step, countdown]);
  const restart = () => {
    setCountdown(resendCountdownSeconds);
    setCanResend(false);
  };
  return { countdown, canResend, restart };
}

/** The password reset: ask for a code by e-mail, then set a new password with it. */
export function ForgotPasswordForm({
  onSubmitEmail,
  onResetPassword,
  onResend,
  onBackToLogin,
  forgotPasswordSuccessFul,
  setForgotPasswordSuccessFul,
}: ForgotPasswordFormProps) {
  const [step, setStep] = useState<ResetStep>('forgot');
  const [email, setEmail] = useState('');
  const [code, setCode] = useState('');
  const [password, setPassword] = useState('');
  const [confirmPassword, setConfirmPassword] = useState('');
  const [showPassword, setShowPassword] = useState(false);
  const [showConfirm, setShowConfirm] = useState(false);
  const [error, setError] = useState('');
  const [submitting, setSubmitting] = useState(false);
  const [resending, setResending] = useState(false);
  const { countdown, canResend, restart } = useResendCountdown(step);

  const requestCode = async (event: FormEvent) => {
    event.preventDefault();
    if (submitting) return;
    setError('');
    if (email === '') {
      setError('Please enter your email address.');
      return;
    }
    setSubmitting(true);
    try {
      const answer = await onSubmitEmail(email);
      if (isObject(answer) && answer.success === true) {
        setCode('');
        setPassword('');
        setConfirmPassword('');
        restart();
        setStep('check-email');
      }
    } catch (thrown) {
      setError(thrown instanceof Error ? thrown.message : resetFailedText);
    } finally {
      setSubmitting(false);
    }
  };

  const setNewPassword = async (event: FormEvent) => {
    event.preventDefault();
    if (submitting) return;
    setError('');
    setForgotPasswordSuccessFul({});
    const token = code.trim();
    const problem =
      token === ''
        ? 'Enter the code from your email.'
        : password === '' || confirmPassword === ''
          ? 'Please fill in all fields.'
          : password.length < minResetPasswordLength
            ? 'Password must be at least 8 characters.'
            : password !== confirmPassword
              ? 'Passwords do not match.'
              : '';
    if (problem) {
      setError(problem);
      return;
    }
    setSubmitting(true);
    try {
      await onResetPassword({ email, token, password, confirmPassword });
    } finally {
      // On success the flow has already replaced this form; the update then goes nowhere.
      setSubmitting(false);
    }
  };

  const resend = async () => {
    if (resending || !canResend) return;
    setResending(true);
    try {
      await onResend(email);
      restart();
    } catch {
      // The service could not be reached: the link stays usable, nothing else changes.
    } finally {
      setResending(false);
    }
  };

  const badge =
    forgotPasswordSuccessFul.success === false ? (
      <AuthErrorBadge size="lg">{forgotPasswordSuccessFul.message}</AuthErrorBadge>
    ) : null;
  const backToLogin = (
    <button type="button" className={`flex items-center gap-2 self-center ${linkButton}`} onClick={onBackToLogin}>
      <ArrowLeft {...authIconProps} />
      Back to log in
    </button>
  );
  const resendLabel = resending ? 'Resending...' : canResend ? 'Click to resend' : `Resend in ${countdown}s`;

  return (
    <div className="flex h-full items-center justify-center overflow-auto p-6 max-[480px]:p-4">
      <div className="flex w-full max-w-[440px] flex-col gap-6 rounded-2xl border border-[var(--color-border-standard)] bg-[var(--color-bg-card)] p-6 max-[480px]:p-4">
        <div className="flex flex-col items-center gap-3 text-center">
          <span className="flex h-14 w-14 items-center justify-center rounded-full bg-[var(--color-bg-lime-subtle)] text-[var(--color-lime)]">
            {step === 'forgot' ? (
              <Key size={24} variant="Bulk" color="currentColor" />
            ) : (
              <Sms size={24} variant="Bulk" color="currentColor" />
            )}
          </span>
          <h1 className="text-[26px] font-semibold text-[var(--color-text-primary)] max-[480px]:text-[22px]">
            {step === 'forgot' ? 'Forgot password?' : 'Check your email'}
          </h1>
          {step === 'forgot' ? (
            <p className="text-sm text-[var(--color-text-secondary)]">No worries, we&apos;ll send you reset instructions.</p>
          ) : (
            <p className="text-sm text-[var(--color-text-secondary)]">
              We sent a reset code to <strong className="text-[var(--color-text-primary)]">{email}</strong>. Paste the code
              below and choose a new password.
            </p>
          )}
        </div>
        {badge}
        {step === 'forgot' ? (
          <form className="flex flex-col gap-4" onSubmit={(event) => void requestCode(event)}>
            <FormErrorBox>{error}</FormErrorBox>
            <Input
              label="Email"
              type="email"
              placeholder="Enter your email"
              autoComplete="email"
              autoFocus
              className="h-11"
              leadingIcon={<Sms {...authIconProps} />}
              value={email}
              onChange={(event) => setEmail(event.target.value)}
            />
            <AuthSubmitButton busy={submitting}>Reset password</AuthSubmitButton>
          </form>
        ) : (
          <form className="flex flex-col gap-4" onSubmit={(event) => void setNewPassword(event)} noValidate>
            <FormErrorBox>{error}</FormErrorBox>
            <Input
              label="Reset code"
              type="text"
              inputMode="numeric"
              autoComplete="one-time-code"
              placeholder="Code from email"
              autoFocus
              className="h-11"
              leadingIcon={<Key {...authIconProps} />}
              value={code}
              onChange={(event) => setCode(event.target.value)}
            />
            <div className="flex flex-col gap-2">
              <Input
                label="New password"
                type={showPassword ? 'text' : 'password'}
                placeholder="Create a password"
                autoComplete="new-password"
                className="h-11"
                leadingIcon={<Lock {...authIconProps} />}
                value={password}
                onChange={(event) => setPassword(event.target.value)}
                trailingButton={
                  <PasswordVisibilityButton shown={showPassword} onToggle={() => setShowPassword((s) => !s)} />
                }
              />
              <StrengthMeter password={password} />
            </div>
            <Input
              label="Confirm new password"
              type={showConfirm ? 'text' : 'password'}
              placeholder="Confirm your password"
              autoComplete="new-password"
              className="h-11"
              leadingIcon={<Lock {...authIconProps} />}
              value={confirmPassword}
              onChange={(event) => setConfirmPassword(event.target.value)}
              trailingButton={
                <PasswordVisibilityButton
                  shown={showConfirm}
                  onToggle={() => setShowConfirm((s) => !s)}
                  label="Toggle confirm password visibility"
                />
              }
            />
            <AuthSubmitButton busy={submitting}>Set new password</AuthSubmitButton>
            <p className="text-center text-sm text-[var(--color-text-secondary)]">
              Didn&apos;t receive the email?{' '}
              <button
                type="button"
                className={`${linkButton} ${!canResend && !resending ? 'cursor-not-allowed opacity-50' : ''}`}
                disabled={!canResend || resending}
                onClick={() => void resend()}
              >
                {resendLabel}
              </button>
            </p>
          </form>
        )}
        {backToLogin}
      </div>
    </div>
  );
}
