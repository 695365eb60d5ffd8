// The remote service's account calls. Pass-through calls hand back the answer body whatever its status
// and let a request that cannot be sent reject; normalised calls check their preconditions, turn every
// outcome into an `AccountCallResult` and never throw.

import { remoteFetch, useAppStore, withSecretsHeld, type UserData, isObject } from '../frame';

export const authRoutePrefix = '/api/v1/auth';

export interface AccountCallResult {
  success: boolean;
  error?: string;
  message?: string;
  /** Profile update only: 401 when nobody is signed in, else the status of a failed answer. */
  status?: number;
  /** Profile update only, on success. */
  user?: UserData;
}

export interface RegistrationValues {
  first_name: string;
  last_name: string;
  email: string;
  user_name: string;
  password: string;
  agreedToTerms: boolean;
}

export interface PasswordResetValues {
  email: string;
  token: string;
  password: string;
}

export interface ProfileValues {
  first_name: string;
  last_name: string;
  user_name: string;
}

export const passwordTooShortText = 'Password must be at least 6 characters.';
export const notSignedInText = 'Not signed in';
export const noUpdatedUserText = 'Server did not return an updated user.';
export const networkErrorText = 'Network error';

async function passThrough(operation: string, route: string, body: unknown, auth = false): Promise<unknown> {
  const { data } = await remoteFetch(
    operation,
    authRoutePrefix + route,
    { method: 'POST', body: JSON.stringify(body) },
    { auth },
  );
  return data;
}

/**
 * Registers a new account; the registration record goes as it is. The password is held as a secret while
 * the call runs, so a failure answer that repeats it is scrubbed from every report.
 */
export function signUp(values: RegistrationValues): Promise<unknown> {
  return withSecretsHeld([values.password], () => passThrough('zv.auth.signUp', '/register', values));
}

/** Signs in with what the user typed (`email` may hold a user name); the password is held as signUp's. */
export function signIn({ email, password }: { email: string; password: string }): Promise<unknown> {
  return withSecretsHeld([password], () => passThrough('zv.auth.signIn', '/login', { email, password }));
}

export function checkUsernameAvailability(userName: string): Promise<unknown> {
  return passThrough('zv.auth.checkUsernameAvailability', '/check-username-availability', { user_name: userName });
}

/** Asks for a password-reset code sent to the address. */
export function submitEmail(email: string): Promise<unknown> {
  return passThrough('zv.auth.submitEmail', '/fp', { email });
}

export function uploadAvatar(dataUrl: string): Promise<unknown> {
  return passThrough('zv.profile.uploadAvatar', '/update_avatar', { avatar: dataUrl }, true);
}

const failed = (error: string, status?: number): AccountCallResult =>
  status === undefined ? { success: false, error } : { success: false, error, status };

function thrownText(thrown: unknown): string {
  return thrown instanceof Error ? thrown.message : networkErrorText;
}

export interface NormalisedRequest {
  operation: string;
  route: string;
  /** The route's prefix (default the account routes'). */
  prefix?: string;
  method: string;
  body?: unknown;
  auth: boolean;
  /** The HTTP status goes into a failed result. */
  withStatus?: boolean;
}

/** Sends one normalised call: a failure as the remote client classifies it, or the answer's data. */
export async function sendNormalised(
  request: NormalisedRequest,
): Promise<{ ok: true; data: unknown } | { ok: false; result: AccountCallResult }> {
  try {
    const init: RequestInit = { method: request.method };
    if (request.body !== undefined) init.body = JSON.stringify(request.body);
    const { res, data, failure } = await remoteFetch(
      request.operation,
      (request.prefix ?? authRoutePrefix) + request.route,
      init,
      {
        auth: request.auth,
      },
    );
    if (failure !== null || res.status < 200 || res.status > 299) {
      const error = failure?.message ?? `HTTP ${res.status}`;
      return { ok: false, result: failed(error, request.withStatus === true ? res.status : undefined) };
    }
    return { ok: true, data };
  } catch (thrown) {
    return { ok: false, result: failed(thrownText(thrown)) };
  }
}

function withMessage(data: unknown): AccountCallResult {
  return isObject(data) && data.message !== undefined
    ? { success: true, message: data.message as string }
    : { success: true };
}

const signedInUser = () => useAppStore.getState().user;

/** Sets a new password with the reset code from the e-mail. */
export async function confirmPasswordReset(values: PasswordResetValues): Promise<AccountCallResult> {
  const sent = await withSecretsHeld([values.token, values.password], () =>
    sendNormalised({
      operation: 'zv.auth.confirmPasswordReset',
      route: '/confirm_password',
      method: 'PATCH',
      body: { email: values.email, token: values.token, password: values.password },
      auth: false,
    }),
  );
  return sent.ok ? withMessage(sent.data) : sent.result;
}

export async function deleteUserAccount(): Promise<AccountCallResult> {
  if (!signedInUser()) return failed(notSignedInText);
  const sent = await sendNormalised({
    operation: 'zv.auth.deleteUserAccount',
    route: '/delete_account',
    method: 'DELETE',
    auth: true,
  });
  return sent.ok ? withMessage(sent.data) : sent.result;
}

export async function changePassword(currentPassword: string, newPassword: string): Promise<AccountCallResult> {
  const longEnough = (value: unknown) => typeof value === 'string' && value.length >= 6;
  if (!longEnough(currentPassword) || !longEnough(newPassword)) return failed(passwordTooShortText);
  if (!signedInUser()) return failed(notSignedInText);
  const sent = await withSecretsHeld([currentPassword, newPassword], () =>
    sendNormalised({
      operation: 'zv.auth.changePassword',
      route: '/change_password',
      method: 'POST',
      body: { password: currentPassword, new_password: newPassword },
      auth: true,
    }),
  );
  return sent.ok ? withMessage(sent.data) : sent.result;
}

export async function updateUserProfile(values: ProfileValues): Promise<AccountCallResult> {
  const user = signedInUser();
  if (!user || typeof user.token !== 'string' || user.token === '') return failed(notSignedInText, 401);
  const sent = await sendNormalised({
    operation: 'zv.profile.updateUserProfile',
    route: '/update_profile',
    method: 'POST',
    body: { first_name: values.first_name, last_name: values.last_name, user_name: values.user_name },
    auth: true,
    withStatus: true,
  });
  if (!sent.ok) return sent.result;
  const answer = sent.data;
  if (isObject(answer) && isObject(answer.user)) return { success: true, user: answer.user as UserData };
  return failed(noUpdatedUserText);
}
