// The frame's global store: the signed-in user, the trading accounts and the account overview. Every action
// replaces the fields it changes with new values, so a subscriber to one field sees exactly the changes of
// that field. The features keep their own state in stores of their own.

import { create } from 'zustand';
import { registerSecretSource } from '../failures/redaction';
import type { TradingAccount } from './tradingAccountTypes';

export type { TradingAccount } from './tradingAccountTypes';

/** The signed-in user as the remote service returned it; `token` is held in memory only. */
export interface UserData {
  first_name?: string;
  last_name?: string;
  username?: string;
  email?: string;
  avatar?: string | null;
  token?: string;
  [field: string]: unknown;
}

export interface AppStoreState {
  user: UserData | undefined;
  isAuthenticated: boolean | undefined;
  accounts: TradingAccount[];
  accountOverview: unknown;

  setAccounts(accounts: TradingAccount[]): void;
  clearAccounts(): void;
  setAccountOverview(overview: unknown): void;
  clearAccountOverview(): void;
  setUser(user: UserData): void;
  clearUser(): void;
  setIsAuthenticated(value: boolean): void;
  clearUserAndIsAuthenticated(): void;
}

export function createAppStore() {
  return create<AppStoreState>()((set) => ({
    user: undefined,
    isAuthenticated: undefined,
    accounts: [],
    accountOverview: undefined,

    setAccounts: (accounts) => set({ accounts: [...accounts] }),
    clearAccounts: () => set({ accounts: [] }),
    setAccountOverview: (overview) => set({ accountOverview: overview }),
    clearAccountOverview: () => set({ accountOverview: undefined }),
    setUser: (user) => set({ user }),
    clearUser: () => set({ user: undefined }),
    setIsAuthenticated: (value) => set({ isAuthenticated: value }),
    clearUserAndIsAuthenticated: () => set({ user: undefined, isAuthenticated: false }),
  }));
}

/** The interface's global store. */
export const useAppStore = createAppStore();

/** The same store under its own name. */
export const AppStore = useAppStore;
export type AppStore = typeof useAppStore;

/** Secrets the interface holds right now; failure reports scrub them from every text. */
export function heldSecrets(state: Pick<AppStoreState, 'user' | 'accounts'>): string[] {
  const values = [state.user?.token, ...state.accounts.flatMap((account) => [account.apiKey, account.secret])];
  return values.filter((value): value is string => typeof value === 'string' && value !== '');
}

registerSecretSource(() => heldSecrets(useAppStore.getState()));
