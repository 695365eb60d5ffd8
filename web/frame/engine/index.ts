// The local-engine client of the running interface, and its parts for callers that build their own.

import { createEngineClient, type EngineClient } from './engineClient';
import { defaultTransport } from './defaultTransport';
import { reportFailure, reportFailureWarning, reportTransportFailure } from '../failures/failureReports';

export {
  backendPortCommand,
  createEngineClient,
  diagnoseCommand,
  engineSocketRoutes,
  engineUnreachableError,
  loopbackTries,
  probeAddress,
  probeTimeLimitMs,
  retrySpacingMs,
  toWebSocketOrigin,
} from './engineClient';
export type {
  BackendFetchOptions,
  EngineClient,
  EngineSocketRoute,
  FailureReporter,
  LogFailureOption,
} from './engineClient';
export { errorChainText, isRefusedConnection } from './errorChain';
export { isLoopbackAddress } from './loopback';
export type { EngineTransport, FetchFn } from './transport';
export type { RequestResult, ResponseVerdict } from '../failures/responses';

/** The one engine client of the page; its port cache is shared by every caller. */
export const engineClient: EngineClient = createEngineClient(defaultTransport, {
  reportFailure,
  reportFailureWarning,
  reportTransportFailure,
});

export const resolveBackendPort = (): Promise<number> => engineClient.resolveBackendPort();
export const backendBaseUrl = (): Promise<string> => engineClient.backendBaseUrl();
export const clearCachedBackendPort = (): void => engineClient.clearCachedBackendPort();
export const backendTransportFetch: EngineClient['backendTransportFetch'] = (address, options) =>
  engineClient.backendTransportFetch(address, options);
export const backendFetch: EngineClient['backendFetch'] = (operation, address, options, clientOptions) =>
  engineClient.backendFetch(operation, address, options, clientOptions);
export const backendWebSocketUrl: EngineClient['backendWebSocketUrl'] = (route) => engineClient.backendWebSocketUrl(route);
