import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AccountCallResult } from './accountService';
import { ForgotPasswordForm, type ResetPasswordValues } from './ForgotPasswordForm';
import type { AuthStatus } from './LoginForm';
import { passwordStrength } from './passwordStrength';

describe('passwordStrength', () => {
  it.each([
    ['', 0, ''],
    ['abc', 1, 'Weak'],
    ['abcdefgh', 1, 'Weak'],
    ['ABC', 1, 'Weak'],
    ['Abc1', 2, 'Fair'],
    ['abcdefgH', 2, 'Fair'],
    ['abcdefH1', 3, 'Good'],
    ['abcdefH1!', 4, 'Strong'],
    ['abc de1X', 4, 'Strong'],
    ['abcdefgé', 2, 'Fair'],
  ])('%j is level %i %j', (password, level, label) => {
    expect(passwordStrength(password)).toEqual({ level, label });
  });
});

interface Callbacks {
  onSubmitEmail: ReturnType<typeof vi.fn<(email: string) => Promise<unknown>>>;
  onResend: ReturnType<typeof vi.fn<(email: string) => Promise<unknown>>>;
  onResetPassword: ReturnType<typeof vi.fn<(values: ResetPasswordValues) => Promise<AccountCallResult>>>;
  onBackToLogin: ReturnType<typeof vi.fn<() => void>>;
}

function Harness({ callbacks, initial = {} }: { callbacks: Callbacks; initial?: AuthStatus }) {
  const [status, setStatus] = useState<AuthStatus>(initial);
  return <ForgotPasswordForm {...callbacks} forgotPasswordSuccessFul={status} setForgotPasswordSuccessFul={setStatus} />;
}

function setUp(initial?: AuthStatus) {
  const callbacks: Callbacks = {
    onSubmitEmail: vi.fn(async () => ({ success: true })),
    onResend: vi.fn(async () => ({ success: true })),
    onResetPassword: vi.fn(async () => ({ success: true })),
    onBackToLogin: vi.fn(),
  };
  render(<Harness callbacks={callbacks} initial={initial} />);
  return callbacks;
}

const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const press = (name: string) => fireEvent.click(screen.getByRole('button', { name }));
/** Lets the countdown run: each second's timer is set after the render of the one before. */
async function seconds(count: number) {
  for (let i = 0; i < count; i += 1) await act(async () => vi.advanceTimersByTime(1000));
}
const resendLink = () => screen.getByRole('button', { name: /Resend in|Click to resend|Resending/ });

async function toCodeStep() {
  type('Email', 'me@x.y');
  await act(async () => press('Reset password'));
  expect(screen.getByRole('heading', { name: 'Check your email' })).toBeTruthy();
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('ForgotPasswordForm', { timeout: 30_000 }, () => {
  it('asks for an address before sending anything', async () => {
    const callbacks = setUp();
    await act(async () => press('Reset password'));
    expect(screen.getByRole('alert').textContent).toBe('Please enter your email address.');
    expect(callbacks.onSubmitEmail).not.toHaveBeenCalled();
  });

  it('keeps the step and the address when the request gets no answer', async () => {
    const callbacks = setUp();
    callbacks.onSubmitEmail.mockRejectedValueOnce(new TypeError('Load failed'));
    type('Email', 'me@x.y');
    await act(async () => press('Reset password'));
    expect(screen.getByRole('alert').textContent).toBe('Load failed');
    expect(screen.getByLabelText<HTMLInputElement>('Email').value).toBe('me@x.y');
    callbacks.onSubmitEmail.mockRejectedValueOnce('down');
    await act(async () => press('Reset password'));
    expect(screen.getByRole('alert').textContent).toBe('Something went wrong. Please try again.');
  });

  it.each([
    ['   ', '', '', 'Enter the code from your email.'],
    [' 123 ', '', 'abcdefgh', 'Please fill in all fields.'],
    [' 123 ', 'abcdefg', 'abcdefgx', 'Password must be at least 8 characters.'],
    [' 123 ', 'abcdefgh', 'abcdefgx', 'Passwords do not match.'],
  ])('code %j, passwords %j / %j: %s', async (code, password, confirm, shown) => {
    const callbacks = setUp();
    await toCodeStep();
    type('Reset code', code);
    type('New password', password);
    type('Confirm new password', confirm);
    await act(async () => press('Set new password'));
    expect(screen.getByRole('alert').textContent).toBe(shown);
    expect(callbacks.onResetPassword).not.toHaveBeenCalled();
  });

  it('sends the trimmed code with a password of exactly 8 characters', async () => {
    const callbacks = setUp();
    await toCodeStep();
    type('Reset code', ' 123456 ');
    type('New password', 'abcdefgh');
    type('Confirm new password', 'abcdefgh');
    await act(async () => press('Set new password'));
    expect(callbacks.onResetPassword).toHaveBeenCalledWith({
      email: 'me@x.y',
      token: '123456',
      password: 'abcdefgh',
      confirmPassword: 'abcdefgh',
    });
  });

  it('the strength meter lights one bar per level, in the colour of the level', async () => {
    setUp();
    await toCodeStep();
    const meter = () => document.querySelector('[data-strength-level]');
    expect(meter()).toBeNull();
    for (const [password, level, label] of [
      ['abcdefgh', '1', 'Weak'],
      ['abcdefH1', '3', 'Good'],
    ] as const) {
      type('New password', password);
      expect(meter()?.getAttribute('data-strength-level')).toBe(level);
      expect(meter()?.querySelectorAll('[data-lit="true"]')).toHaveLength(Number(level));
      expect(screen.getByText(`Must be at least 8 characters — ${label}`)).toBeTruthy();
    }
  });

  it('the resend link counts down 60 s, unlocks, and locks again after a resend whatever its answer', async () => {
    const callbacks = setUp();
    await toCodeStep();
    expect(resendLink().textContent).toBe('Resend in 60s');
    expect(resendLink()).toHaveProperty('disabled', true);
    await seconds(59);
    expect(resendLink().textContent).toBe('Resend in 1s');
    await seconds(1);
    expect(resendLink().textContent).toBe('Click to resend');
    expect(resendLink()).toHaveProperty('disabled', false);

    callbacks.onResend.mockResolvedValueOnce({ success: false, error: 'Too many requests' });
    await act(async () => fireEvent.click(resendLink()));
    expect(callbacks.onResend).toHaveBeenCalledWith('me@x.y');
    expect(resendLink().textContent).toBe('Resend in 60s');
  });

  it('a resend that gets no answer shows nothing and leaves the link usable', async () => {
    const callbacks = setUp();
    await toCodeStep();
    await seconds(60);
    callbacks.onResend.mockRejectedValueOnce(new TypeError('Load failed'));
    await act(async () => fireEvent.click(resendLink()));
    expect(resendLink().textContent).toBe('Click to resend');
    expect(resendLink()).toHaveProperty('disabled', false);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('leaving the form cancels the countdown timer', async () => {
    const callbacks = setUp();
    await toCodeStep();
    await seconds(1);
    const running = vi.getTimerCount();
    press('Back to log in');
    expect(callbacks.onBackToLogin).toHaveBeenCalled();
    cleanup();
    expect(vi.getTimerCount()).toBe(running - 1);
  });

  it('a badge of an earlier failure shows until the code step clears it', async () => {
    setUp({ success: false, message: 'No account uses this email address.' });
    expect(screen.getByText('No account uses this email address.')).toBeTruthy();
    await toCodeStep();
    expect(screen.getByText('No account uses this email address.')).toBeTruthy();
    type('Reset code', '1');
    await act(async () => press('Set new password'));
    expect(screen.queryByText('No account uses this email address.')).toBeNull();
  });
});
