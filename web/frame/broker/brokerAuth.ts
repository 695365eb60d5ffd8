// Which credentials a trading account calls the broker with, and which it hands to the engine in runs.

import { isPaperAccount, type BrokerAccount } from './brokerAccount';
import type { BrokerTokenAnswer } from './brokerOAuth';

export interface BrokerAuth {
  mode: 'apiKey' | 'oauth';
  paper: boolean;
  oauthToken?: string;
}

export interface BrokerWire {
  alpacaWire: { api_key: string; secret: string } | { oauth_token: string };
  paper: boolean;
}

export const brokerTokenUnavailable = 'Could not get OAuth broker token.';

function nonEmptyText(value: unknown): value is string {
  return typeof value === 'string' && value !== '';
}

export type BrokerCredentials = ReturnType<typeof createBrokerCredentials>;

export function createBrokerCredentials(fetchBrokerToken: (linkId: string) => Promise<BrokerTokenAnswer>) {
  async function resolveBrokerAuth(account: BrokerAccount): Promise<BrokerAuth> {
    const paper = isPaperAccount(account.apiKey, account);
    const linkId = account.zv_oauth_link_id;
    if (account.alpaca_auth !== 'oauth' || !nonEmptyText(linkId)) return { mode: 'apiKey', paper };
    const answer = await fetchBrokerToken(linkId);
    if (!answer.success || !answer.oauth_token) {
      throw new Error((!answer.success && answer.error) || brokerTokenUnavailable);
    }
    return { mode: 'oauth', paper: answer.paper ?? paper, oauthToken: answer.oauth_token };
  }

  async function getOAuthBrokerToken(
    account: BrokerAccount,
  ): Promise<{ oauthToken: string; oauthPaper: boolean } | undefined> {
    const auth = await resolveBrokerAuth(account);
    if (auth.mode === 'apiKey' || !auth.oauthToken) return undefined;
    return { oauthToken: auth.oauthToken, oauthPaper: auth.paper };
  }

  async function brokerWireCredentials(account: BrokerAccount): Promise<BrokerWire> {
    const { apiKey, secret } = account;
    if (nonEmptyText(apiKey) && nonEmptyText(secret)) {
      return { alpacaWire: { api_key: apiKey, secret }, paper: isPaperAccount(apiKey, account) };
    }
    const auth = await resolveBrokerAuth(account);
    if (auth.mode === 'oauth' && auth.oauthToken) {
      return { alpacaWire: { oauth_token: auth.oauthToken }, paper: auth.paper };
    }
    throw new Error(brokerTokenUnavailable);
  }

  return { resolveBrokerAuth, getOAuthBrokerToken, brokerWireCredentials };
}
