import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { remoteServerBaseUrl, useAppStore, type UserData } from '../frame';
import {
  changePassword,
  checkUsernameAvailability,
  confirmPasswordReset,
  deleteUserAccount,
  signIn,
  signUp,
  submitEmail,
  updateUserProfile,
  uploadAvatar,
  type AccountCallResult,
} from './accountService';

const fetchMock = vi.fn<typeof fetch>();
const LOG_ROUTE = '/api/v1/misc/log';
const signedIn: UserData = { email: 'a@b.c', username: 'abcd', token: 'tok-1' };

beforeEach(() => {
  fetchMock.mockReset();
  vi.stubGlobal('fetch', fetchMock);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  useAppStore.getState().setUser(signedIn);
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  useAppStore.getState().clearUser();
});

function answer(res: () => Response | Error) {
  fetchMock.mockImplementation(async (input) => {
    if (String(input).endsWith(LOG_ROUTE)) return new Response('{}');
    const next = res();
    if (next instanceof Error) throw next;
    return next;
  });
}
const json =
  (body: unknown, status = 200) =>
  () =>
    new Response(JSON.stringify(body), { status });
const calls = () => fetchMock.mock.calls.filter(([url]) => !String(url).endsWith(LOG_ROUTE));
const logPosts = () => fetchMock.mock.calls.filter(([url]) => String(url).endsWith(LOG_ROUTE));
const headersOf = (init: RequestInit | undefined) => (init?.headers ?? {}) as Record<string, string>;

describe('requests: route, method, body, session token and the name failures are reported under', () => {
  const cases: [string, () => Promise<unknown>, string, string, unknown, boolean, string][] = [
    [
      'signUp',
      () =>
        signUp({ first_name: 'A', last_name: 'B', email: 'e@x.y', user_name: 'abcd', password: 'p', agreedToTerms: true }),
      'POST',
      '/api/v1/auth/register',
      { first_name: 'A', last_name: 'B', email: 'e@x.y', user_name: 'abcd', password: 'p', agreedToTerms: true },
      false,
      'zv.auth.signUp',
    ],
    [
      'signIn',
      () => signIn({ email: ' me ', password: '  ' }),
      'POST',
      '/api/v1/auth/login',
      { email: ' me ', password: '  ' },
      false,
      'zv.auth.signIn',
    ],
    [
      'checkUsernameAvailability',
      () => checkUsernameAvailability('Abcd'),
      'POST',
      '/api/v1/auth/check-username-availability',
      { user_name: 'Abcd' },
      false,
      'zv.auth.checkUsernameAvailability',
    ],
    ['submitEmail', () => submitEmail('e@x.y'), 'POST', '/api/v1/auth/fp', { email: 'e@x.y' }, false, 'zv.auth.submitEmail'],
    [
      'confirmPasswordReset',
      () => confirmPasswordReset({ email: 'e@x.y', token: '123', password: 'newpass12' }),
      'PATCH',
      '/api/v1/auth/confirm_password',
      { email: 'e@x.y', token: '123', password: 'newpass12' },
      false,
      'zv.auth.confirmPasswordReset',
    ],
    [
      'deleteUserAccount',
      () => deleteUserAccount(),
      'DELETE',
      '/api/v1/auth/delete_account',
      undefined,
      true,
      'zv.auth.deleteUserAccount',
    ],
    [
      'changePassword',
      () => changePassword('oldpass', 'newpass'),
      'POST',
      '/api/v1/auth/change_password',
      { password: 'oldpass', new_password: 'newpass' },
      true,
      'zv.auth.changePassword',
    ],
    [
      'uploadAvatar',
      () => uploadAvatar('data:image/png;base64,AA=='),
      'POST',
      '/api/v1/auth/update_avatar',
      { avatar: 'data:image/png;base64,AA==' },
      true,
      'zv.profile.uploadAvatar',
    ],
    [
      'updateUserProfile',
      () => updateUserProfile({ first_name: 'A', last_name: 'B', user_name: 'abcd' }),
      'POST',
      '/api/v1/auth/update_profile',
      { first_name: 'A', last_name: 'B', user_name: 'abcd' },
      true,
      'zv.profile.updateUserProfile',
    ],
  ];

  it.each(cases)('%s', async (_, call, method, route, body, auth, operation) => {
    answer(json({ error: 'refused' }, 500));
    await call();
    const [[url, init]] = calls() as [[string, RequestInit]];
    expect(url).toBe(remoteServerBaseUrl + route);
    expect(init.method).toBe(method);
    expect(init.body === undefined ? undefined : JSON.parse(String(init.body))).toEqual(body);
    const headers = headersOf(init);
    // The content type goes on every call, the DELETE without a body included.
    expect(headers['Content-Type']).toBe('application/json');
    expect(headers.Authorization).toBe(auth ? 'tok-1' : undefined);
    await vi.waitFor(() => expect(logPosts()).toHaveLength(1));
    expect(JSON.parse(String(logPosts()[0]![1]!.body)).errorType).toBe(operation);
  });
});

it('a failure report of a password call carries no password, even one the answer echoes', async () => {
  answer(json({ error: 'Rejected', password: 'old-secret-1', new_password: 'new-secret-2' }, 400));
  await changePassword('old-secret-1', 'new-secret-2');
  await vi.waitFor(() => expect(logPosts()).toHaveLength(1));
  const posted = String(logPosts()[0]![1]!.body);
  expect(posted).toContain('zv.auth.changePassword');
  expect(posted).not.toContain('old-secret-1');
  expect(posted).not.toContain('new-secret-2');
});

describe('failure answers that echo a secret of the call leave it out of every posted log and console line', () => {
  const password = 'Hunter2 Secret!&x';
  const next = 'N3w/Pass+word(7)';
  const code = '483920';
  const calls: [string, () => Promise<unknown>, string[]][] = [
    ['signIn', () => signIn({ email: 'demo', password }), [password]],
    [
      'signUp',
      () => signUp({ first_name: 'A', last_name: 'B', email: 'e@x.y', user_name: 'abcd', password, agreedToTerms: true }),
      [password],
    ],
    ['changePassword', () => changePassword(password, next), [password, next]],
    ['confirmPasswordReset', () => confirmPasswordReset({ email: 'e@x.y', token: code, password: next }), [code, next]],
  ];
  const forms = (secret: string) => [
    secret,
    encodeURIComponent(secret),
    encodeURIComponent(secret).replace(/%20/g, '+'),
    new URLSearchParams({ v: secret }).toString().slice(2),
  ];
  const echoes: [string, (secrets: string[]) => () => Response | Error][] = [
    ['error', (v) => json({ error: `Invalid password ${v.join(' and ')} for demo` }, 401)],
    ['detail', (v) => json({ detail: `Rejected: ${v.join(', ')}` }, 400)],
    ['message', (v) => json({ success: false, message: `Bad ${v.join(' ')}` }, 422)],
    ['nested', (v) => json({ error: { reason: [{ text: v.join('|') }] } }, 500)],
    ['URL-encoded', (v) => json({ error: `rejected q=${v.map(encodeURIComponent).join('&q=')}` }, 400)],
    ['form-encoded', (v) => json({ error: `body ${new URLSearchParams(v.map((x) => ['q', x])).toString()}` }, 400)],
    ['plain text', (v) => () => new Response(`no such user ${v.join(' ')}`, { status: 403 })],
    ['no answer', (v) => () => new TypeError(`connect failed for ${v.join(' ')}`)],
  ];
  const cases = calls.flatMap(([name, call, secrets]) =>
    echoes.map(([shape, echo]) => [name, shape, call, secrets, echo] as const),
  );

  it.each(cases)('%s, echoed in %s', async (_, __, call, secrets, echo) => {
    const consoleLines: unknown[][] = [];
    for (const level of ['error', 'warn', 'log', 'info'] as const) {
      vi.spyOn(console, level).mockImplementation((...args: unknown[]) => void consoleLines.push(args));
    }
    answer(echo(secrets));
    await call().catch(() => undefined);
    await vi.waitFor(() => expect(logPosts().length).toBeGreaterThan(0));
    const seen = [
      ...logPosts().map(([, init]) => String(init?.body)),
      ...consoleLines.map((args) => args.map(String).join(' ')),
    ];
    for (const secret of secrets) {
      for (const form of forms(secret)) {
        for (const text of seen) expect(text).not.toContain(form);
      }
    }
    expect(seen.join('\n')).toContain('[REDACTED]');
  });
});

describe('pass-through calls', () => {
  it.each([
    ['a failure status with JSON', json({ success: false, error: 'Taken' }, 409), { success: false, error: 'Taken' }],
    ['a body that is not JSON', () => new Response('<html>oops</html>', { status: 502 }), '<html>oops</html>'],
    ['an empty body', () => new Response('', { status: 200 }), ''],
  ])('hand back %s as it came', async (_, res, expected) => {
    answer(res);
    await expect(signIn({ email: 'a', password: 'b' })).resolves.toEqual(expected);
  });

  it('let a request without an answer reject with its error', async () => {
    answer(() => new TypeError('Failed to fetch'));
    await expect(signIn({ email: 'a', password: 'b' })).rejects.toThrow('Failed to fetch');
    await expect(checkUsernameAvailability('abcd')).rejects.toThrow('Failed to fetch');
  });
});

describe('normalised calls', () => {
  const profile = () => updateUserProfile({ first_name: 'A', last_name: 'B', user_name: 'abcd' });

  it.each<[string, () => void, () => Promise<AccountCallResult>, AccountCallResult]>([
    [
      'changePassword: a current password of 5',
      () => undefined,
      () => changePassword('12345', 'newpass'),
      { success: false, error: 'Password must be at least 6 characters.' },
    ],
    [
      'changePassword: a new password of 5',
      () => undefined,
      () => changePassword('oldpass', '12345'),
      { success: false, error: 'Password must be at least 6 characters.' },
    ],
    [
      'changePassword: the length comes before the sign-in',
      () => useAppStore.getState().clearUser(),
      () => changePassword('12345', 'newpass'),
      { success: false, error: 'Password must be at least 6 characters.' },
    ],
    [
      'changePassword signed out',
      () => useAppStore.getState().clearUser(),
      () => changePassword('oldpass', 'newpass'),
      { success: false, error: 'Not signed in' },
    ],
    [
      'deleteUserAccount signed out',
      () => useAppStore.getState().clearUser(),
      () => deleteUserAccount(),
      { success: false, error: 'Not signed in' },
    ],
    [
      'updateUserProfile signed out',
      () => useAppStore.getState().clearUser(),
      profile,
      { success: false, error: 'Not signed in', status: 401 },
    ],
    [
      'updateUserProfile without a token',
      () => useAppStore.getState().setUser({ email: 'a@b.c' }),
      profile,
      { success: false, error: 'Not signed in', status: 401 },
    ],
  ])('precondition: %s sends and reports nothing', async (_, arrange, call, expected) => {
    arrange();
    answer(json({ success: true }));
    await expect(call()).resolves.toEqual(expected);
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it.each<[string, () => Promise<AccountCallResult>, () => Response | Error, AccountCallResult]>([
    [
      'reset: success with a message',
      () => confirmPasswordReset({ email: 'e', token: 't', password: 'p' }),
      json({ message: 'Done' }),
      { success: true, message: 'Done' },
    ],
    [
      'reset: success without an object',
      () => confirmPasswordReset({ email: 'e', token: 't', password: 'p' }),
      () => new Response('ok'),
      { success: true },
    ],
    [
      'reset: the answer error of a 400',
      () => confirmPasswordReset({ email: 'e', token: 't', password: 'p' }),
      json({ error: 'Invalid code' }, 400),
      { success: false, error: 'Invalid code' },
    ],
    [
      'reset: a 2xx with success false',
      () => confirmPasswordReset({ email: 'e', token: 't', password: 'p' }),
      json({ success: false }),
      { success: false, error: 'Request failed' },
    ],
    [
      'reset: no answer',
      () => confirmPasswordReset({ email: 'e', token: 't', password: 'p' }),
      () => new TypeError('Load failed'),
      { success: false, error: 'Load failed' },
    ],
    ['delete: success', () => deleteUserAccount(), json({ message: 'Deleted' }), { success: true, message: 'Deleted' }],
    ['delete: a 2xx with a detail', () => deleteUserAccount(), json({ detail: 'Nope' }), { success: false, error: 'Nope' }],
    [
      'password: success',
      () => changePassword('oldpass', 'newpass'),
      json({ success: true, message: 'Changed' }),
      { success: true, message: 'Changed' },
    ],
    [
      'password: a wrong current password',
      () => changePassword('oldpass', 'newpass'),
      json({ success: false, error: 'Current password is incorrect.' }, 400),
      { success: false, error: 'Current password is incorrect.' },
    ],
    [
      'profile: success',
      profile,
      json({ success: true, user: { username: 'abcd' } }),
      { success: true, user: { username: 'abcd' } },
    ],
    [
      'profile: 401 with an empty body',
      profile,
      () => new Response('', { status: 401 }),
      { success: false, error: 'HTTP 401', status: 401 },
    ],
    [
      'profile: a 2xx failure keeps its status',
      profile,
      json({ success: false, error: 'Taken' }),
      { success: false, error: 'Taken', status: 200 },
    ],
    [
      'profile: success but no user',
      profile,
      json({ success: true }),
      { success: false, error: 'Server did not return an updated user.' },
    ],
    ['profile: no answer', profile, () => new TypeError('Failed to fetch'), { success: false, error: 'Failed to fetch' }],
  ])('%s', async (_, call, res, expected) => {
    answer(res);
    await expect(call()).resolves.toEqual(expected);
  });

  it('a thrown value that is not an error gives "Network error"', async () => {
    fetchMock.mockImplementation(() => Promise.reject('down'));
    await expect(deleteUserAccount()).resolves.toEqual({ success: false, error: 'Network error' });
  });
});
