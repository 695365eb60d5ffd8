// The remote service forgets sessions (a restart, a password change elsewhere, an expiry). A call made with
// the session token that it answers 401 ends the session here as Logout does, and the sign-in screen says
// why.

import { create } from 'zustand';

export const sessionExpiredText = 'Your session has expired. Please sign in again.';

type ExpiryHandler = () => void;

let handler: ExpiryHandler | undefined;
// The token whose refusal has been handled: the calls in flight with it may all come back 401.
let endedToken = '';

/** The sign-in screen's notice; empty once a sign-in succeeded. */
export const useSignInNotice = create<{ text: string; clear(): void }>((set) => ({
  text: '',
  clear: () => set({ text: '' }),
}));

/** Installs what ends the session (the layout's sign-out); returns its removal. */
export function onSessionExpired(end: ExpiryHandler): () => void {
  handler = end;
  return () => {
    if (handler === end) handler = undefined;
  };
}

/**
 * The remote service refused the session token `sent`. The session ends once, and only when that token is
 * still the signed-in user's (an answer of an earlier session changes nothing).
 */
export function sessionTokenRefused(sent: string, current: string | undefined): void {
  if (sent === '' || sent !== current || sent === endedToken || handler === undefined) return;
  endedToken = sent;
  useSignInNotice.setState({ text: sessionExpiredText });
  handler();
}
