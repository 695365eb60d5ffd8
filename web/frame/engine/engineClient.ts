// The client for the local Python engine: finds the port it listens on, sends requests to it (through
// the shell's HTTP plugin when that can serve them), retries while the engine does not yet accept
// connections, and classifies and reports every failed answer.

import { engineUnreachableText, friendlyErrorMessage } from '../errors';
import { errorChainText, isRefusedConnection } from './errorChain';
import type { reportFailure, reportFailureWarning, reportTransportFailure } from '../failures/failureReports';
import { classifyResponse, readResponseBody, urlPathAndQuery, type RequestResult } from '../failures/responses';
import { isLoopbackAddress } from './loopback';
import type { EngineTransport, FetchFn } from './transport';
import { isObjectLike } from '../jsonShape';

export const engineUnreachableError = engineUnreachableText;

export const backendPortCommand = 'get_backend_port';
export const diagnoseCommand = 'diagnose_backend_http';
export const probeAddress = 'http://127.0.0.1:8000/openapi.json';
export const probeTimeLimitMs = 2500;
export const loopbackTries = 6;
export const retrySpacingMs = 280;

/** Routes of the engine's WebSocket channels. */
export const engineSocketRoutes = {
  run: '/ws/run',
  debugRun: '/ws/debug_run',
  backtest: '/ws/backtest',
  forwardRun: '/ws/forward_run',
} as const;
export type EngineSocketRoute = (typeof engineSocketRoutes)[keyof typeof engineSocketRoutes];

/**
 * Whether a failed answer is reported: a flag, or a test of the parsed body (undefined when the body
 * was not JSON).
 */
export type LogFailureOption = boolean | ((body: unknown) => boolean);

export interface BackendFetchOptions {
  logFailure?: LogFailureOption;
}

/** Where the client reports failed calls. */
export interface FailureReporter {
  reportFailure: typeof reportFailure;
  reportFailureWarning: typeof reportFailureWarning;
  reportTransportFailure: typeof reportTransportFailure;
}

export interface EngineClient {
  resolveBackendPort(): Promise<number>;
  backendBaseUrl(): Promise<string>;
  clearCachedBackendPort(): void;
  backendTransportFetch(address: string | URL | Request, options?: RequestInit): Promise<Response>;
  backendFetch(
    operation: string,
    address: string,
    options?: RequestInit,
    clientOptions?: BackendFetchOptions,
  ): Promise<RequestResult>;
  backendWebSocketUrl(route: EngineSocketRoute): Promise<string>;
}

/**
 * The origin of an http(s) address with its scheme turned into ws(s). A text that is no URL keeps its
 * whole text, with only a leading http(s) scheme turned into ws(s).
 */
export function toWebSocketOrigin(base: string): string {
  let url: URL;
  try {
    url = new URL(base);
  } catch {
    return String(base)
      .replace(/^https:\/\//i, 'wss://')
      .replace(/^http:\/\//i, 'ws://');
  }
  const scheme = url.protocol === 'https:' ? 'wss:' : 'ws:';
  return `${scheme}//${url.host}`;
}

function positivePort(value: unknown): number | undefined {
  const port = Number(value);
  return Number.isFinite(port) && port > 0 ? port : undefined;
}

function addressText(address: string | URL | Request): string {
  if (address instanceof URL) return address.href;
  if (typeof Request !== 'undefined' && address instanceof Request) return address.url;
  return String(address);
}

function requestMethod(address: string | URL | Request, options?: RequestInit): string {
  const method = options?.method ?? (typeof Request !== 'undefined' && address instanceof Request ? address.method : '');
  return method ? method.toUpperCase() : 'GET';
}

export function createEngineClient(transport: EngineTransport, reporter: FailureReporter): EngineClient {
  let cachedBackendPort: number | undefined;
  let pluginFetch: Promise<FetchFn | null> | undefined;

  function remember(port: number): number {
    cachedBackendPort = port;
    return port;
  }

  async function portFromCommand(): Promise<number | undefined> {
    if (!transport.insideShell()) return undefined;
    try {
      const port = positivePort(await transport.invoke(backendPortCommand));
      if (port === undefined) return undefined;
      console.info(`Backend port from ${backendPortCommand}:`, port);
      return port;
    } catch (error) {
      console.warn(`${backendPortCommand} failed:`, error);
      return undefined;
    }
  }

  async function portFromPackedFile(): Promise<number | undefined> {
    try {
      const res = await transport.pageFetch(`/backend_port.json?cb=${transport.now()}`, { cache: 'no-store' });
      if (!res.ok) throw new Error('Failed to load backend port file');
      const body = (await res.json()) as unknown;
      const port = positivePort(isObjectLike(body) ? body.port : undefined);
      if (port === undefined) throw new Error('Invalid port in backend_port.json');
      console.info('Backend port from backend_port.json:', port);
      return port;
    } catch (error) {
      console.warn('Could not use backend_port.json:', error);
      return undefined;
    }
  }

  async function portFromProbe(): Promise<number | undefined> {
    const abort = new AbortController();
    const timer = setTimeout(() => abort.abort(), probeTimeLimitMs);
    try {
      const res = await transport.pageFetch(probeAddress, { method: 'GET', signal: abort.signal });
      if (!res.ok) return undefined;
      console.info('Backend on port 8000 (manual uvicorn in py-core)');
      return 8000;
    } catch {
      return undefined;
    } finally {
      clearTimeout(timer);
    }
  }

  // Inside the shell the port comes from the shell alone: the packed file and the probe of port 8000 serve the
  // plain browser (a development run against an engine started by hand). Another local listener must never
  // receive the engine's requests, which carry strategy code and broker keys.
  async function resolveBackendPort(): Promise<number> {
    if (cachedBackendPort !== undefined) return cachedBackendPort;
    const sources = transport.insideShell() ? [portFromCommand] : [portFromPackedFile, portFromProbe];
    for (const source of sources) {
      const port = await source();
      if (port !== undefined) return remember(port);
    }
    throw new Error(engineUnreachableError);
  }

  async function backendBaseUrl(): Promise<string> {
    return `http://127.0.0.1:${await resolveBackendPort()}`;
  }

  function loadPluginFetch(): Promise<FetchFn | null> {
    pluginFetch ??= transport.loadPluginFetch().catch(() => null);
    return pluginFetch;
  }

  async function diagnose(address: string, options?: RequestInit, request?: string | URL | Request): Promise<string> {
    let url: URL;
    try {
      url = new URL(address);
    } catch {
      return '(diagnose: invalid URL or port)';
    }
    const port = positivePort(url.port);
    if (port === undefined) return '(diagnose: invalid URL or port)';
    const args: Record<string, unknown> = {
      port,
      path: url.pathname + url.search,
      method: requestMethod(request ?? address, options),
    };
    if (typeof options?.body === 'string') args.body = options.body;
    try {
      const answer = await transport.invoke(diagnoseCommand, args);
      return typeof answer === 'string' ? answer : JSON.stringify(answer);
    } catch (error) {
      return `${diagnoseCommand} failed: ${errorChainText(error)}`;
    }
  }

  async function backendTransportFetch(address: string | URL | Request, options?: RequestInit): Promise<Response> {
    const text = addressText(address);
    const loopback = isLoopbackAddress(text);
    const plugin = loopback ? await loadPluginFetch() : null;
    const send: FetchFn = plugin ?? transport.pageFetch;
    const tries = loopback && (plugin !== null || text.startsWith('http://127.0.0.1')) ? loopbackTries : 1;

    for (let attempt = 1; ; attempt += 1) {
      try {
        return await send(address, options);
      } catch (error) {
        const refused = isRefusedConnection(error);
        if (attempt < tries && refused) {
          await transport.sleep(retrySpacingMs);
          continue;
        }
        if (loopback) cachedBackendPort = undefined;
        let failureText = errorChainText(error);
        if (plugin !== null && !refused) failureText += `\n\n${await diagnose(text, options, address)}`;
        const message = friendlyErrorMessage(failureText, { fallback: engineUnreachableError });
        throw error instanceof Error ? new Error(message, { cause: error }) : new Error(message);
      }
    }
  }

  async function backendFetch(
    operation: string,
    address: string,
    options?: RequestInit,
    { logFailure = true }: BackendFetchOptions = {},
  ): Promise<RequestResult> {
    const started = transport.now();
    const method = requestMethod(address, options);
    const path = urlPathAndQuery(address);
    let res: Response;
    try {
      res = await backendTransportFetch(address, options);
    } catch (error) {
      reporter.reportTransportFailure('py-core', operation, address, options, error);
      throw error;
    }
    const { data: parsed, text } = await readResponseBody(res);
    const data = parsed ?? text;
    const verdict = classifyResponse(res.ok, res.status, data, text);
    const report = typeof logFailure === 'function' ? logFailure(parsed ?? undefined) : logFailure;
    if (verdict.failed && report) {
      const fields = {
        backend: 'py-core' as const,
        surface: 'http' as const,
        operation,
        method,
        path,
        status: res.status,
        failureMessage: verdict.message,
        responseBody: verdict.body,
        durationMs: Math.round(transport.now() - started),
      };
      if (isObjectLike(parsed) && parsed.transient === true) reporter.reportFailureWarning(fields);
      else reporter.reportFailure(fields);
    }
    return { res, data, text, failure: verdict.failed ? verdict : null };
  }

  async function backendWebSocketUrl(route: EngineSocketRoute): Promise<string> {
    return toWebSocketOrigin(await backendBaseUrl()) + route;
  }

  return {
    resolveBackendPort,
    backendBaseUrl,
    clearCachedBackendPort: () => {
      cachedBackendPort = undefined;
    },
    backendTransportFetch,
    backendFetch,
    backendWebSocketUrl,
  };
}
