// The broker calls of the trading view, and which credentials each kind of call takes: loads prefer the
// account's OAuth twin, order actions prefer its key pair (a fresh broker token each time, never cached).

import {
  cancelOrder,
  cancelOrderOAuth,
  closePosition,
  closePositionOAuth,
  fetchOpenOrders,
  fetchOpenOrdersOAuth,
  fetchOrderHistory,
  fetchOrderHistoryOAuth,
  getOAuthBrokerToken,
  getOrder,
  getOrderOAuth,
  placeOrder,
  placeOrderOAuth,
  replaceOrder,
  replaceOrderOAuth,
  type ProxyAnswer,
  type TradingAccount,
  isFilledString,
} from '../../frame';

export const tradeBroker = {
  cancelOrder,
  cancelOrderOAuth,
  closePosition,
  closePositionOAuth,
  fetchOpenOrders,
  fetchOpenOrdersOAuth,
  fetchOrderHistory,
  fetchOrderHistoryOAuth,
  getOAuthBrokerToken,
  getOrder,
  getOrderOAuth,
  placeOrder,
  placeOrderOAuth,
  replaceOrder,
  replaceOrderOAuth,
};

export const noBrokerToken = 'Could not get OAuth broker token.';

export const hasKeyPair = (account: TradingAccount) => isFilledString(account.apiKey) && isFilledString(account.secret);
export const isOAuthAccount = (account: TradingAccount) =>
  account.alpaca_auth === 'oauth' && isFilledString(account.zv_oauth_link_id);

type KeyCall = (apiKey: string, secret: string) => Promise<ProxyAnswer>;
type OAuthCall = (token: string, paper: boolean) => Promise<ProxyAnswer>;

/** An order action: the key pair when there is one, else the OAuth twin; null when no token came back. */
export async function callForAction(
  account: TradingAccount,
  keyCall: KeyCall,
  oauthCall: OAuthCall,
): Promise<ProxyAnswer | null> {
  if (hasKeyPair(account)) return keyCall(account.apiKey, account.secret);
  const token = await tradeBroker.getOAuthBrokerToken(account);
  if (!token) return null;
  return oauthCall(token.oauthToken, token.oauthPaper);
}

/** A load: the OAuth twin for an OAuth account (even one holding a key pair), else the key pair. */
export async function callForLoad(
  account: TradingAccount,
  keyCall: KeyCall,
  oauthCall: OAuthCall,
): Promise<ProxyAnswer | null> {
  if (isOAuthAccount(account)) {
    const token = await tradeBroker.getOAuthBrokerToken(account);
    if (!token) return null;
    return oauthCall(token.oauthToken, token.oauthPaper);
  }
  return keyCall(account.apiKey, account.secret);
}
