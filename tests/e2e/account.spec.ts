// The account area against the remote-service stand-in: sign-up with activation from the stand-in's outbox,
// the password reset with the outboxed code, and the settings page (avatar, profile, password, deletion).

import type { Page } from '@playwright/test';
import type { RemoteSubstitute } from '../../substitutes/remote/launch';
import { expect, storeDemoSession, test } from './appFixtures';
import type { FakeShellHost } from './shellHost';
import { scaledTime } from '../support/timeScale';

test.describe.configure({ timeout: scaledTime(90_000) });

const demo = { email: 'demo@orvantelix.test', password: 'demo-password' };
const signInHeading = (page: Page) => page.getByRole('heading', { name: 'Log in to your account' });
const rail = (page: Page) => page.getByRole('navigation');
const field = (page: Page, label: string) => page.getByLabel(label, { exact: true });

async function storedUser(page: Page): Promise<Record<string, unknown> | null> {
  return JSON.parse((await page.evaluate(() => localStorage.getItem('userData'))) ?? 'null');
}

async function signInWith(page: Page, email: string, password: string) {
  await field(page, 'Email/Username').fill(email);
  await field(page, 'Password').fill(password);
  await page.getByRole('button', { name: 'Sign in' }).click();
}

/** Starts signed in as the demo user, as a restart after an earlier sign-in would. */
async function startSignedIn(page: Page, shell: FakeShellHost, remote: RemoteSubstitute, path: string) {
  const token = await storeDemoSession(page, shell, remote);
  await page.goto(path);
  await expect(rail(page)).toBeVisible();
  return token;
}

/** Registers and activates a user straight at the stand-in. */
async function registeredUser(remote: RemoteSubstitute, userName: string) {
  const email = `${userName.toLowerCase()}@example.test`;
  const res = await fetch(`${remote.url}/api/v1/auth/register`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({
      first_name: 'Other',
      last_name: 'User',
      email,
      user_name: userName,
      password: 'password-1',
      agreedToTerms: true,
    }),
  });
  expect(res.status).toBe(200);
  const [mail] = await remote.mailTo(email);
  await fetch((mail as { link: string }).link);
}

/** Whether the stand-in still takes the token. */
async function tokenAccepted(remote: RemoteSubstitute, token: string): Promise<boolean> {
  const res = await fetch(`${remote.url}/api/v1/misc/macro`, { headers: { Authorization: token } });
  return res.status === 200;
}

test.describe('sign-up', () => {
  test('a new user signs up, activates from the outbox and signs in; failures keep what was typed', async ({
    page,
    shell,
    remote,
  }) => {
    await page.goto('/');
    await page.getByRole('button', { name: 'Sign up' }).click();
    await expect(page.getByRole('heading', { name: 'Create an account' })).toBeVisible();

    await field(page, 'First Name').fill('Grace');
    await field(page, 'Last Name').fill('Hopper');
    await field(page, 'User Name').fill('DEMO');
    await expect(page.getByRole('alert').filter({ hasText: 'Username already taken' })).toBeVisible();
    await field(page, 'User Name').fill('ghopper');
    await expect(page.getByRole('status').filter({ hasText: 'Username available' })).toBeVisible();
    await field(page, 'Email').fill(demo.email);
    await field(page, 'Password').fill('cobol-1959');

    await page.getByRole('button', { name: 'Terms of Service' }).click();
    await expect
      .poll(() => shell.callsOf('plugin:opener|open_url').map((call) => call.args.url))
      .toEqual(['https://orvantelix.com/terms_of_service']);
    await page.getByRole('button', { name: 'Create account' }).click();
    await expect(page.getByRole('alert')).toHaveText('Please agree to the terms and conditions.');
    await page.locator('label', { has: page.getByRole('checkbox') }).click();
    await page.getByRole('button', { name: 'Create account' }).click();
    await expect(page.getByRole('alert')).toHaveText('An account with this email already exists.');
    await expect(field(page, 'User Name')).toHaveValue('ghopper');
    await expect(field(page, 'Password')).toHaveValue('cobol-1959');

    await field(page, 'Email').fill('Grace@Example.test');
    await page.getByRole('button', { name: 'Create account' }).click();
    await expect(page.getByText('Registration successful, check your email for account activation link.')).toBeVisible();
    await expect(field(page, 'Email')).toHaveCount(0);

    // Not yet activated: the sign-in is refused with the service's text.
    await page.getByRole('button', { name: 'Sign in' }).click();
    await signInWith(page, 'ghopper', 'cobol-1959');
    await expect(page.getByRole('alert').filter({ hasText: 'activate your account' })).toBeVisible();

    const [mail] = await remote.mailTo('grace@example.test');
    expect(mail?.kind).toBe('activation');
    expect((await fetch((mail as { link: string }).link)).status).toBe(200);
    await page.getByRole('button', { name: 'Sign in' }).click();
    await expect(rail(page)).toBeVisible();
    const stored = await storedUser(page);
    expect(stored).toMatchObject({ email: 'grace@example.test', username: 'ghopper', first_name: 'Grace' });
    expect(stored).not.toHaveProperty('token');
    expect(shell.secrets.get('session_token')).toBeTruthy();
  });

  test('a registration that gets an answer without an error text says "Sign up failed"', async ({ page, shell, remote }) => {
    void shell;
    await remote.override({ path: '/api/v1/auth/register', status: 502, text: '' });
    await page.goto('/');
    await page.getByRole('button', { name: 'Sign up' }).click();
    for (const [label, value] of [
      ['First Name', 'A'],
      ['Last Name', 'B'],
      ['User Name', 'abcd9'],
      ['Email', 'ab@example.test'],
      ['Password', 'abcdefgh'],
    ]) {
      await field(page, label!).fill(value!);
    }
    await page.locator('label', { has: page.getByRole('checkbox') }).click();
    await page.getByRole('button', { name: 'Create account' }).click();
    await expect(page.getByRole('alert')).toHaveText('Sign up failed. Please try again.');
    await expect(field(page, 'Email')).toHaveValue('ab@example.test');
  });
});

test.describe('sign-in and password reset', () => {
  test('an answer without an error text shows "Sign in failed. Please try again."', async ({ page, shell, remote }) => {
    void shell;
    await remote.override({ path: '/api/v1/auth/login', status: 502, text: '<html>Bad gateway</html>' });
    await page.goto('/');
    await signInWith(page, demo.email, demo.password);
    await expect(page.getByRole('alert')).toHaveText('Sign in failed. Please try again.');
    await expect(field(page, 'Email/Username')).toHaveValue(demo.email);
  });

  test('a reset with the outboxed code, then a sign-in with the new password', async ({ page, shell, remote }) => {
    void shell;
    await page.goto('/');
    await page.getByRole('button', { name: 'Forgot password?' }).click();
    await expect(page.getByRole('heading', { name: 'Forgot password?' })).toBeVisible();

    await remote.override({ path: '/api/v1/auth/fp', status: 500, text: '' });
    await field(page, 'Email').fill(demo.email);
    await page.getByRole('button', { name: 'Reset password' }).click();
    await expect(page.getByRole('alert')).toHaveText('Something went wrong. Please try again.');
    await expect(field(page, 'Email')).toHaveValue(demo.email);

    await page.getByRole('button', { name: 'Reset password' }).click();
    await expect(page.getByRole('heading', { name: 'Check your email' })).toBeVisible();
    await expect(page.getByRole('button', { name: /^Resend in \d+s$/ })).toBeDisabled();
    const reset = (await remote.mailTo(demo.email)).find((mail) => mail.kind === 'reset') as { code: string };

    await field(page, 'Reset code').fill('999999x');
    await field(page, 'New password').fill('Fresh-pass-1');
    await expect(page.getByText('Must be at least 8 characters — Strong')).toBeVisible();
    await field(page, 'Confirm new password').fill('Fresh-pass-1');
    await page.getByRole('button', { name: 'Set new password' }).click();
    await expect(page.getByRole('alert')).toHaveText('Invalid or expired reset code.');
    await expect(field(page, 'New password')).toHaveValue('Fresh-pass-1');

    await field(page, 'Reset code').fill(` ${reset.code} `);
    await page.getByRole('button', { name: 'Set new password' }).click();
    await expect(page.getByText('Password changed successfully. Sign in with your new credentials.')).toBeVisible();
    await expect(field(page, 'Email/Username')).toHaveValue('');
    await signInWith(page, demo.email, demo.password);
    await expect(page.getByRole('alert')).toHaveText('Invalid email/username or password.');
    await signInWith(page, demo.email, 'Fresh-pass-1');
    await expect(rail(page)).toBeVisible();
  });
});

/** A picture of the given size drawn on a canvas of the page, as PNG (translucent) or JPEG bytes. */
async function pictureBytes(page: Page, width: number, height: number, translucent: boolean): Promise<Buffer> {
  const base64 = await page.evaluate(
    ({ width, height, translucent }) => {
      const canvas = document.createElement('canvas');
      canvas.width = width;
      canvas.height = height;
      const context = canvas.getContext('2d')!;
      const gradient = context.createLinearGradient(0, 0, width, height);
      gradient.addColorStop(0, '#1d4ed8');
      gradient.addColorStop(1, '#f59e0b');
      context.fillStyle = gradient;
      context.fillRect(0, 0, width, height);
      // One pixel (blown up by the scaling) that is not fully opaque.
      if (translucent) context.clearRect(0, 0, Math.ceil(width / 20), Math.ceil(height / 20));
      return canvas.toDataURL(translucent ? 'image/png' : 'image/jpeg', 0.95).split(',')[1]!;
    },
    { width, height, translucent },
  );
  return Buffer.from(base64, 'base64');
}

/** The size and format of the avatar the page stored. */
async function storedAvatar(page: Page): Promise<{ width: number; height: number; format: string }> {
  return page.evaluate(async () => {
    const avatar = String((JSON.parse(localStorage.getItem('userData') ?? '{}') as { avatar?: string }).avatar);
    const image = new Image();
    image.src = avatar;
    await image.decode();
    return { width: image.naturalWidth, height: image.naturalHeight, format: avatar.slice(5, avatar.indexOf(';')) };
  });
}

test.describe('settings page', () => {
  test('avatar: reduced on real canvases to the sizes and formats of the rules, stored without the token', async ({
    page,
    shell,
    remote,
  }) => {
    await startSignedIn(page, shell, remote, '/settings');
    await expect(page.getByRole('heading', { name: 'Settings' })).toBeVisible();
    await expect(page.getByRole('img', { name: 'Demo Trader' })).toHaveAttribute('src', '/images/default_avatar.png');

    const cases: [number, number, boolean, number, number, string][] = [
      [400, 300, false, 200, 150, 'image/jpeg'],
      [300, 400, false, 150, 200, 'image/jpeg'],
      [1000, 1000, false, 200, 200, 'image/jpeg'],
      [400, 301, false, 200, 151, 'image/jpeg'],
      [150, 100, false, 150, 100, 'image/jpeg'],
      [400, 300, true, 200, 150, 'image/png'],
    ];
    let previous = '';
    for (const [index, [w, h, translucent, width, height, format]] of cases.entries()) {
      const buffer = await pictureBytes(page, w, h, translucent);
      const file = {
        name: `p${index}.${translucent ? 'png' : 'jpg'}`,
        mimeType: translucent ? 'image/png' : 'image/jpeg',
        buffer,
      };
      if (index === 0) {
        const chooser = page.waitForEvent('filechooser');
        await page.getByRole('button', { name: 'Change Avatar' }).click();
        await (await chooser).setFiles(file);
      } else {
        await page.getByTestId('avatar-picker').setInputFiles(file);
      }
      await expect
        .poll(async () => {
          const avatar = (await storedUser(page))?.avatar;
          return typeof avatar === 'string' && avatar.startsWith('data:image/') && avatar !== previous;
        })
        .toBe(true);
      previous = String((await storedUser(page))?.avatar);
      expect(await storedAvatar(page), `${w} x ${h}`).toEqual({ width, height, format });
    }
    await expect(page.getByRole('img', { name: 'Demo Trader' })).toHaveAttribute('src', previous);
    expect(await storedUser(page)).not.toHaveProperty('token');

    // A picture that cannot be decoded, and an upload the service refuses, keep the old avatar.
    await page
      .getByTestId('avatar-picker')
      .setInputFiles({ name: 'x.png', mimeType: 'image/png', buffer: Buffer.from('nope') });
    const failed = page.getByText('Could not update avatar.');
    await expect(failed).toBeVisible();
    await expect(failed).toHaveCount(0, { timeout: scaledTime(15_000) });
    await remote.override({ path: '/api/v1/auth/update_avatar', status: 500, json: { error: 'Storage full' } });
    await page
      .getByTestId('avatar-picker')
      .setInputFiles({ name: 'ok.jpg', mimeType: 'image/jpeg', buffer: await pictureBytes(page, 50, 50, false) });
    await expect(failed).toBeVisible();
    expect((await storedUser(page))?.avatar).toBe(previous);
  });

  test('profile: saved with no check, after a check, and with the check under way; a taken name blocks', async ({
    page,
    shell,
    remote,
  }) => {
    // The page's timers run on a clock the test can stop, so that Save can come within the check's wait.
    await page.clock.install();
    await registeredUser(remote, 'TakenName');
    await startSignedIn(page, shell, remote, '/settings');
    const dialog = page.getByRole('dialog');
    const card = page.locator('section[aria-label="Settings"]');

    await page.getByRole('button', { name: 'Edit Profile' }).click();
    await expect(field(page, 'Username')).toHaveValue('demo');
    await field(page, 'First name').fill('Dora');
    await dialog.getByRole('button', { name: 'Save' }).click();
    await expect(dialog).toHaveCount(0);
    await expect(card.getByText('Dora', { exact: true })).toBeVisible();

    await page.getByRole('button', { name: 'Edit Profile' }).click();
    await field(page, 'Username').fill('takenname');
    await expect(dialog.getByText('Username already taken.')).toBeVisible();
    await expect(dialog.getByRole('button', { name: 'Save' })).toBeDisabled();
    await field(page, 'Username').fill('dora_t');
    await expect(dialog.getByText('Username available')).toBeVisible();
    await dialog.getByRole('button', { name: 'Save' }).click();
    await expect(dialog).toHaveCount(0);
    await expect(card.getByText('dora_t', { exact: true })).toBeVisible();

    // Saved while the check still waits: the save checks the name itself.
    await remote.accountSettings({ profile_name_key: 'user_name' });
    await page.getByRole('button', { name: 'Edit Profile' }).click();
    await page.clock.pauseAt(Date.now() + 5_000);
    await remote.clearRequests();
    await field(page, 'Username').fill('dora_x');
    await dialog.getByRole('button', { name: 'Save' }).click();
    await expect(dialog).toHaveCount(0);
    await page.clock.resume();
    await expect(card.getByText('dora_x', { exact: true })).toBeVisible();
    const stored = await storedUser(page);
    expect(stored).toMatchObject({ first_name: 'Dora', username: 'dora_x', email: demo.email });
    expect(stored).not.toHaveProperty('token');
    // One check: the save's own; the voided wait never sent one.
    await page.clock.runFor(2_000);
    const checks = (await remote.requests()).filter((r) => r.path === '/api/v1/auth/check-username-availability');
    expect(checks).toHaveLength(1);

    // A refused update keeps the dialog and what was typed.
    await remote.override({ path: '/api/v1/auth/update_profile', status: 500, json: { error: 'Profile store offline' } });
    await page.getByRole('button', { name: 'Edit Profile' }).click();
    await field(page, 'Last name').fill('Explorer');
    await dialog.getByRole('button', { name: 'Save' }).click();
    await expect(page.getByText('Profile store offline')).toBeVisible();
    await expect(field(page, 'Last name')).toHaveValue('Explorer');
  });

  test('a password change signs out; the stand-in then refuses the old token', async ({ page, shell, remote }) => {
    const token = await startSignedIn(page, shell, remote, '/settings');
    await page.getByRole('button', { name: 'Change Password' }).click();
    const dialog = page.getByRole('dialog');
    await field(page, 'Current password').fill('wrong-password');
    await field(page, 'New password').fill('another-pass');
    await field(page, 'Confirm new password').fill('another-pass');
    await dialog.getByRole('button', { name: 'Change password' }).click();
    await expect(dialog.getByText('Current password is incorrect.')).toBeVisible();
    await expect(field(page, 'New password')).toHaveValue('another-pass');

    await field(page, 'Current password').fill(demo.password);
    await dialog.getByRole('button', { name: 'Change password' }).click();
    await expect(signInHeading(page)).toBeVisible();
    expect(new URL(page.url()).pathname).toBe('/');
    expect(await storedUser(page)).toBeNull();
    expect(shell.secrets.has('session_token')).toBe(false);
    expect(await tokenAccepted(remote, token)).toBe(false);
    await signInWith(page, demo.email, 'another-pass');
    await expect(rail(page)).toBeVisible();
  });

  test('a session the service no longer knows ends at its next call: the sign-in screen says it expired', async ({
    page,
    shell,
    remote,
  }) => {
    await startSignedIn(page, shell, remote, '/settings');
    // The stand-in forgets every session, as a restart of the real service without its store would.
    await remote.reset();
    await page.getByRole('button', { name: 'Edit Profile' }).click();
    await field(page, 'First name').fill('Dora');
    await page.getByRole('dialog').getByRole('button', { name: 'Save' }).click();

    await expect(signInHeading(page)).toBeVisible();
    await expect(page.getByText('Your session has expired. Please sign in again.')).toBeVisible();
    expect(new URL(page.url()).pathname).toBe('/');
    expect(await storedUser(page)).toBeNull();
    await expect.poll(() => shell.secrets.has('session_token')).toBe(false);

    await signInWith(page, demo.email, demo.password);
    await expect(rail(page)).toBeVisible();
    await expect(page.getByText('Your session has expired. Please sign in again.')).toHaveCount(0);
  });

  test('deleting the account signs out; a refused deletion keeps the dialog open', async ({ page, shell, remote }) => {
    const token = await startSignedIn(page, shell, remote, '/settings');
    await remote.override({ path: '/api/v1/auth/delete_account', status: 500, json: { error: 'Try later' } });
    // The deletion is held until the checks of the busy dialog are done.
    let release!: () => void;
    const released = new Promise<void>((resolve) => (release = resolve));
    await page.route('**/api/v1/auth/delete_account', async (route) => {
      if (route.request().method() === 'DELETE') await released;
      await route.continue();
    });
    await page.getByRole('button', { name: 'Delete Account' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.getByRole('button', { name: 'Delete account' }).click();
    await expect(dialog.getByRole('button', { name: 'Cancel' })).toBeDisabled();
    // Busy: neither Escape, nor a click beside the dialog, nor its close button closes it.
    await page.keyboard.press('Escape');
    await page.mouse.click(5, 5);
    await dialog.getByRole('button', { name: 'Close modal' }).click();
    await expect(dialog).toBeVisible();
    release();
    await expect(page.getByText('Try later')).toBeVisible();
    await expect(dialog).toBeVisible();

    await dialog.getByRole('button', { name: 'Delete account' }).click();
    await expect(signInHeading(page)).toBeVisible();
    expect(await storedUser(page)).toBeNull();
    expect(await tokenAccepted(remote, token)).toBe(false);
    await signInWith(page, demo.email, demo.password);
    await expect(page.getByRole('alert')).toHaveText('Invalid email/username or password.');
  });
});
