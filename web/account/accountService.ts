// Account calls of the remote service used so far: the sign-in.

import { remoteFetch } from '../frame';

export const authRoutePrefix = '/api/v1/auth';

/**
 * Signs in with what the user typed (`email` may hold a user name). Gives the answer body as it came,
 * whatever the status; a request that cannot be sent at all rejects.
 */
export async function signIn(email: string, password: string): Promise<unknown> {
  const { data } = await remoteFetch('zv.auth.signIn', `${authRoutePrefix}/login`, {
    method: 'POST',
    body: JSON.stringify({ email, password }),
  });
  return data;
}
