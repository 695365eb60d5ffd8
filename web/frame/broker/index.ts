// The broker services of the running interface: proxy calls through the local engine, the OAuth
// exchange with the remote service, and the credentials of each trading account.

import { engineClient } from '../engine';
import { createBrokerCredentials } from './brokerAuth';
import { createBrokerOAuthClient } from './brokerOAuth';
import { createBrokerProxy } from './brokerProxy';
import { remoteServerBaseUrl } from '../appConstants';
import { remoteFetch } from '../remote/remoteFetch';
import { useAppStore } from '../store/appStore';

export { isPaperAccount } from './brokerAccount';
export type { BrokerAccount } from './brokerAccount';
export { brokerTokenUnavailable, createBrokerCredentials } from './brokerAuth';
export type { BrokerAuth, BrokerWire } from './brokerAuth';
export { createBrokerOAuthClient, oauthCallbackPath, oauthRoutes, parseAuthorizeUrl } from './brokerOAuth';
export type {
  BrokerTokenAnswer,
  ParsedAuthorizeUrl,
  PendingOAuthAccount,
  RemoteAccess,
  StartOAuthRequest,
} from './brokerOAuth';
export { createBrokerProxy } from './brokerProxy';
export type {
  ClosePositionRequest,
  OhlcRange,
  OpenOrdersOptions,
  OrderHistoryOptions,
  OrderIdOptions,
  PaperChoice,
  PlaceOrderRequest,
  ProxyAnswer,
  ReplaceOrderRequest,
} from './brokerProxy';
export { brokerSettings } from './brokerSettings';
export type { BrokerSettings } from './brokerSettings';

export const brokerOAuth = createBrokerOAuthClient({
  remoteFetch,
  sessionToken: () => useAppStore.getState().user?.token || undefined,
  remoteServerBaseUrl,
});
export const {
  startAlpacaOAuth,
  checkAuthorizeUrl,
  logOAuthStartDiagnostics,
  fetchPendingOAuthAccount,
  ackPendingOAuthAccount,
  fetchBrokerToken,
  sessionJsonHeaders,
} = brokerOAuth;

export const { resolveBrokerAuth, getOAuthBrokerToken, brokerWireCredentials } = createBrokerCredentials(fetchBrokerToken);

export const brokerProxy = createBrokerProxy(engineClient);
export const {
  brokerProxyPost,
  validateAlpacaApiKey,
  fetchDashboardOverviewOAuth,
  fetchMarketSummary,
  fetchMarketSummaryOAuth,
  fetchTopMovers,
  fetchTopMoversOAuth,
  fetchTopNews,
  fetchTopNewsOAuth,
  fetchSymbols,
  fetchSymbolsOAuth,
  fetchQuotes,
  fetchQuotesOAuth,
  fetchOHLC,
  fetchOHLCOAuth,
  placeOrder,
  placeOrderOAuth,
  fetchOpenOrders,
  fetchOpenOrdersOAuth,
  fetchOrderHistory,
  fetchOrderHistoryOAuth,
  getOrder,
  getOrderOAuth,
  cancelOrder,
  cancelOrderOAuth,
  replaceOrder,
  replaceOrderOAuth,
  closePosition,
  closePositionOAuth,
} = brokerProxy;
