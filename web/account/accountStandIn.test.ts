// @vitest-environment node
// The account calls against the running remote-service stand-in: registration, activation from the
// outbox, sign-in, reset with the outboxed code, profile, avatar, password change and deletion.

import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { startRemoteSubstitute, type RemoteSubstitute } from '../../substitutes/remote/launch';

let remote: RemoteSubstitute;
let loaded: Awaited<ReturnType<typeof load>>;

/** The account calls as a page load sees them, pointed at the stand-in (loaded once: the frame is large). */
async function load() {
  vi.stubEnv('VITE_REMOTE_SERVER_URL', remote.url);
  vi.resetModules();
  const [{ useAppStore }, calls] = await Promise.all([import('../frame'), import('./accountService')]);
  return { useAppStore, ...calls };
}

beforeAll(async () => {
  remote = await startRemoteSubstitute();
  loaded = await load();
}, 90_000);
afterAll(async () => {
  vi.unstubAllEnvs();
  await remote?.stop();
});
beforeEach(async () => {
  await remote.reset();
  loaded.useAppStore.getState().clearUser();
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.restoreAllMocks();
});

const pageLoad = async () => loaded;

const newUser = {
  first_name: 'Ada',
  last_name: 'Lovelace',
  email: 'Ada@Example.test',
  user_name: 'AdaL',
  password: 'engine-1843',
  agreedToTerms: true,
};
const png = 'data:image/png;base64,iVBORw0KGgo=';

async function registerAndActivate(calls: typeof loaded) {
  expect(await calls.signUp(newUser)).toMatchObject({ success: true });
  const [mail] = await remote.mailTo(newUser.email);
  if (mail?.kind !== 'activation') throw new Error('no activation link was sent');
  const activated = await fetch(mail.link);
  expect(activated.status).toBe(200);
}

async function signedIn(calls: typeof loaded, email = newUser.email, password = newUser.password) {
  const answer = (await calls.signIn({ email, password })) as { success: boolean; user: { token: string } };
  expect(answer.success).toBe(true);
  calls.useAppStore.getState().setUser(answer.user);
  return answer.user.token;
}

describe('account routes of the remote stand-in', { timeout: 30_000 }, () => {
  it('registration makes an inactive user, activated by the outboxed link', async () => {
    const calls = await pageLoad();
    expect(await calls.checkUsernameAvailability('adal')).toEqual({ taken: false });
    expect(await calls.signUp(newUser)).toMatchObject({ success: true });
    expect(await calls.checkUsernameAvailability('adal')).toEqual({ taken: true });
    expect(await calls.signUp({ ...newUser, email: 'other@example.test' })).toEqual({
      success: false,
      error: 'Username already taken.',
    });
    expect(await calls.signIn({ email: newUser.email, password: newUser.password })).toMatchObject({
      success: false,
      error: expect.stringContaining('activate'),
    });
    const [mail] = await remote.mailTo('ada@example.test');
    expect(mail?.kind).toBe('activation');
    await fetch((mail as { link: string }).link);
    expect(await calls.signIn({ email: 'AdaL', password: newUser.password })).toMatchObject({
      success: true,
      user: { email: 'ada@example.test', username: 'AdaL', first_name: 'Ada', token: expect.any(String) },
    });
  });

  it('a reset with the outboxed code sets the new password and ends the old sessions', async () => {
    const calls = await pageLoad();
    await registerAndActivate(calls);
    const oldToken = await signedIn(calls);
    expect(await calls.submitEmail('nobody@example.test')).toMatchObject({ success: false });
    expect(await calls.submitEmail(newUser.email)).toMatchObject({ success: true });
    const reset = (await remote.mailTo(newUser.email)).find((mail) => mail.kind === 'reset');
    const code = (reset as { code: string }).code;
    expect(await calls.confirmPasswordReset({ email: newUser.email, token: '000000x', password: 'brand-new-1' })).toEqual({
      success: false,
      error: 'Invalid or expired reset code.',
    });
    expect(await calls.confirmPasswordReset({ email: newUser.email, token: code, password: 'brand-new-1' })).toMatchObject({
      success: true,
      message: expect.any(String),
    });
    expect(await calls.signIn({ email: newUser.email, password: newUser.password })).toMatchObject({ success: false });
    await signedIn(calls, newUser.email, 'brand-new-1');
    calls.useAppStore.getState().setUser({ email: newUser.email, token: oldToken });
    expect(await calls.uploadAvatar(png)).toMatchObject({ success: false, error: 'Authentication required' });
  });

  it('avatar: PNG or JPEG data URLs up to a size cap', async () => {
    const calls = await pageLoad();
    await signedIn(calls, 'demo@orvantelix.test', 'demo-password');
    expect(await calls.uploadAvatar(png)).toEqual({ success: true, avatar: png });
    expect(await calls.uploadAvatar('data:image/jpeg;base64,/9j/4AAQ')).toMatchObject({ success: true });
    expect(await calls.uploadAvatar('data:image/gif;base64,R0lGOD==')).toMatchObject({ success: false });
    expect(await calls.uploadAvatar(`data:image/png;base64,${'A'.repeat(1_000_004)}`)).toMatchObject({
      success: false,
      error: 'The picture is too large.',
    });
  });

  it('profile update answers the user, under user_name when the setting asks', async () => {
    const calls = await pageLoad();
    await registerAndActivate(calls);
    await signedIn(calls);
    const profile = { first_name: 'Augusta', last_name: 'King', user_name: 'Countess' };
    expect(await calls.updateUserProfile({ ...profile, user_name: 'DEMO' })).toEqual({
      success: false,
      error: 'Username already taken.',
      status: 409,
    });
    expect(await calls.updateUserProfile(profile)).toMatchObject({
      success: true,
      user: { first_name: 'Augusta', username: 'Countess', email: 'ada@example.test' },
    });
    await remote.accountSettings({ profile_name_key: 'user_name' });
    const { user } = await calls.updateUserProfile(profile);
    expect(user).toMatchObject({ user_name: 'Countess' });
    expect(user).not.toHaveProperty('username');
  });

  it('a password change checks the current one and ends the sessions; deletion ends them too', async () => {
    const calls = await pageLoad();
    await registerAndActivate(calls);
    await signedIn(calls);
    expect(await calls.changePassword('wrong-pass', 'next-pass-2')).toEqual({
      success: false,
      error: 'Current password is incorrect.',
    });
    expect(await calls.changePassword(newUser.password, 'next-pass-2')).toMatchObject({ success: true });
    expect(await calls.deleteUserAccount()).toEqual({ success: false, error: 'Authentication required' });

    await signedIn(calls, newUser.email, 'next-pass-2');
    expect(await calls.deleteUserAccount()).toMatchObject({ success: true });
    expect(await calls.deleteUserAccount()).toEqual({ success: false, error: 'Authentication required' });
    expect(await calls.signIn({ email: newUser.email, password: 'next-pass-2' })).toMatchObject({ success: false });
    expect(await calls.checkUsernameAvailability('adal')).toEqual({ taken: false });
  });

  it('failure shapes come from the overrides', async () => {
    const calls = await pageLoad();
    await remote.override({ path: '/api/v1/auth/fp', status: 503, text: '' });
    expect(await calls.submitEmail('demo@orvantelix.test')).toBe('');
    await remote.override({ path: '/api/v1/auth/confirm_password', method: 'PATCH', status: 500, json: { detail: 'Boom' } });
    expect(await calls.confirmPasswordReset({ email: 'a', token: 'b', password: 'c' })).toEqual({
      success: false,
      error: 'Boom',
    });
  });
});
