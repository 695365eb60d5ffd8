import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as service from './accountService';
import { SignInFlow } from './SignInFlow';
import { availabilityOf, SignUpScreen } from './SignUpScreen';
import { signUpProblem } from './SignUpForm';

vi.mock('./accountService', () => ({
  signIn: vi.fn(),
  signUp: vi.fn(),
  checkUsernameAvailability: vi.fn(),
  submitEmail: vi.fn(),
  confirmPasswordReset: vi.fn(),
}));
const mocked = vi.mocked(service);

beforeEach(() => vi.resetAllMocks());
// Rendering is slow on a loaded machine; the timings under test are the fake timers'.
afterEach(() => cleanup());

const type = (label: string, value: string) =>
  fireEvent.change(screen.getByLabelText(label, { exact: true }), { target: { value } });
const press = (name: string) => fireEvent.click(screen.getByRole('button', { name }));

/** A promise the test settles by hand. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

describe('sign-up checks, in their order', () => {
  const filled = { firstName: 'A', lastName: 'B', userName: 'abcd', email: 'e@x.y', password: 'abcdefgh' };
  const free = { available: true, message: 'Username available' };
  const taken = { available: false, message: 'Username already taken' };
  it.each([
    ['an empty field comes first', { ...filled, email: '' }, taken, false, 'Please fill in all fields.'],
    ['fields of blanks count as filled', { ...filled, firstName: '  ' }, free, true, ''],
    ['a taken name comes before its length', { ...filled, userName: 'abc' }, taken, false, 'Username already taken'],
    ['a name of three characters', { ...filled, userName: 'abc' }, free, true, 'Username must be at least 4 characters.'],
    [
      'a password of 7 characters',
      { ...filled, password: 'abcdefg' },
      free,
      false,
      'Password must be at least 8 characters.',
    ],
    ['the terms come last', filled, free, false, 'Please agree to the terms and conditions.'],
    ['all pass', filled, free, true, ''],
  ])('%s', (_, typed, availability, agreed, problem) => {
    expect(signUpProblem(typed, availability, agreed)).toBe(problem);
  });

  it.each([
    [{ taken: true }, { available: false, message: 'Username already taken' }],
    [{ taken: false }, { available: true, message: 'Username available' }],
    [{}, { available: true, message: 'Username available' }],
    ['not json', { available: true, message: 'Username available' }],
  ])('availability of %j', (answer, expected) => {
    expect(availabilityOf(answer)).toEqual(expected);
  });
});

describe('SignUpScreen', { timeout: 30_000 }, () => {
  it('applies only the answer for the name as last typed; a failed check changes nothing', async () => {
    const first = deferred<unknown>();
    const second = deferred<unknown>();
    const third = deferred<unknown>();
    mocked.checkUsernameAvailability
      .mockReturnValueOnce(first.promise)
      .mockReturnValueOnce(second.promise)
      .mockReturnValueOnce(third.promise);
    render(<SignUpScreen onSignInClick={() => undefined} />);

    type('User Name', 'abc');
    expect(mocked.checkUsernameAvailability).not.toHaveBeenCalled();
    type('User Name', 'abcd');
    // Before any answer the line shows the starting value: an empty green banner.
    expect(screen.getByRole('status').textContent).toBe('');
    type('User Name', 'abcde');
    expect(mocked.checkUsernameAvailability.mock.calls).toEqual([['abcd'], ['abcde']]);

    await act(async () => second.resolve({ taken: false }));
    expect(screen.getByRole('status').textContent).toBe('Username available');
    // The late answer for "abcd" is dropped.
    await act(async () => first.resolve({ taken: true }));
    expect(screen.getByRole('status').textContent).toBe('Username available');

    type('User Name', 'abcdef');
    await act(async () => third.reject(new TypeError('Load failed')));
    expect(screen.getByRole('status').textContent).toBe('Username available');
  });

  it('a failed registration without an error text still says so, and keeps what was typed', async () => {
    mocked.checkUsernameAvailability.mockResolvedValue({ taken: false });
    mocked.signUp.mockResolvedValueOnce('<html>bad gateway</html>');
    render(<SignUpScreen onSignInClick={() => undefined} />);
    type('First Name', 'Ada');
    type('Last Name', 'Lovelace');
    type('User Name', 'ada1');
    type('Email', 'ada@x.y');
    type('Password', 'abcdefgh');
    await act(async () => press('Create account'));
    expect(screen.getByRole('alert').textContent).toBe('Please agree to the terms and conditions.');
    fireEvent.click(screen.getByRole('checkbox'));
    await act(async () => press('Create account'));
    expect(mocked.signUp).toHaveBeenCalledWith({
      first_name: 'Ada',
      last_name: 'Lovelace',
      email: 'ada@x.y',
      user_name: 'ada1',
      password: 'abcdefgh',
      agreedToTerms: true,
    });
    expect(screen.getByRole('alert').textContent).toBe('Sign up failed. Please try again.');
    expect(screen.getByLabelText<HTMLInputElement>('Email').value).toBe('ada@x.y');

    mocked.signUp.mockRejectedValueOnce(new TypeError('Load failed'));
    await act(async () => press('Create account'));
    expect(screen.getAllByRole('alert').map((banner) => banner.textContent)).toEqual([
      'Load failed',
      'Sign up failed. Please try again.',
    ]);
  });
});

describe('SignInFlow', { timeout: 30_000 }, () => {
  const props = { onSignUpClick: () => undefined, setUser: vi.fn(), setIsAuthenticated: vi.fn() };

  it.each([
    ['an answer without an error text', '<html>oops</html>', 'Sign in failed. Please try again.'],
    [
      'an answer with its error text',
      { success: false, error: 'Invalid email/username or password.' },
      'Invalid email/username or password.',
    ],
  ])('%s shows a badge', async (_, answer, shown) => {
    mocked.signIn.mockResolvedValueOnce(answer);
    render(<SignInFlow {...props} />);
    type('Email/Username', ' me ');
    type('Password', ' ');
    await act(async () => press('Sign in'));
    expect(mocked.signIn).toHaveBeenCalledWith({ email: ' me ', password: ' ' });
    expect(screen.getByText(shown)).toBeTruthy();
    expect(props.setIsAuthenticated).not.toHaveBeenCalled();
  });

  it('a reset with the code returns to the sign-in form with the success badge', async () => {
    mocked.submitEmail.mockResolvedValue({ success: true });
    mocked.confirmPasswordReset.mockResolvedValueOnce({ success: false, error: 'Invalid or expired reset code.' });
    mocked.confirmPasswordReset.mockResolvedValueOnce({ success: true, message: 'Reset.' });
    render(<SignInFlow {...props} />);
    press('Forgot password?');
    type('Email', 'me@x.y');
    await act(async () => press('Reset password'));
    expect(mocked.submitEmail).toHaveBeenCalledWith('me@x.y');
    type('Reset code', '000000');
    type('New password', 'abcdefgh');
    type('Confirm new password', 'abcdefgh');
    await act(async () => press('Set new password'));
    expect(screen.getByText('Invalid or expired reset code.')).toBeTruthy();
    await act(async () => press('Set new password'));
    expect(mocked.confirmPasswordReset).toHaveBeenLastCalledWith({ email: 'me@x.y', token: '000000', password: 'abcdefgh' });
    expect(screen.getByRole('heading', { name: 'Log in to your account' })).toBeTruthy();
    expect(screen.getByText('Password changed successfully. Sign in with your new credentials.')).toBeTruthy();
    expect(screen.getByLabelText<HTMLInputElement>('Email/Username').value).toBe('');
  });

  it('a refused code request shows its error, or a fallback when it has none', async () => {
    mocked.submitEmail.mockResolvedValueOnce({ success: false, error: 'No account uses this email address.' });
    mocked.submitEmail.mockResolvedValueOnce({ success: false });
    render(<SignInFlow {...props} />);
    press('Forgot password?');
    type('Email', 'me@x.y');
    await act(async () => press('Reset password'));
    expect(screen.getByText('No account uses this email address.')).toBeTruthy();
    await act(async () => press('Reset password'));
    expect(screen.getByText('Something went wrong. Please try again.')).toBeTruthy();
    expect(screen.getByRole('heading', { name: 'Forgot password?' })).toBeTruthy();
  });
});
