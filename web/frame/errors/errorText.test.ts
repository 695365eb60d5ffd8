import { describe, expect, it } from 'vitest';
import {
  engineUnreachableText,
  errorToMessage,
  friendlyErrorMessage,
  genericErrorText,
  requestFailureWordings,
  servicesUnreachableText,
  strategyEnvironmentText,
  technicalSignsOf,
} from './errorText';

describe('friendlyErrorMessage', () => {
  it.each([
    // the rules, in their order
    ['Vaskel Dor Python API is not running', engineUnreachableText],
    ['python api is not listening on 127.0.0.1', engineUnreachableText],
    ['see orvantelix-python.log', engineUnreachableText],
    ['Connection Refused', servicesUnreachableText],
    ['the target machine actively refused it', servicesUnreachableText],
    ['ECONNREFUSED', servicesUnreachableText],
    ['os error 10061', servicesUnreachableText],
    ['tcp connect error: refused', servicesUnreachableText],
    ['FAILED TO fetch', servicesUnreachableText],
    ['Network is unreachable', servicesUnreachableText],
    ['Network Error', servicesUnreachableText],
    ['  network error  ', servicesUnreachableText],
    ['Failed to create IDE venv', strategyEnvironmentText],
    ['could not make the venv directory', strategyEnvironmentText],
    // an earlier rule wins over a later one
    ['connection refused, see orvantelix-python.log', engineUnreachableText],
    // no rule and no technical sign: the trimmed text itself
    ['network error occurred', 'network error occurred'],
    ['  Insufficient buying power for this order.  ', 'Insufficient buying power for this order.'],
    ['tcp connect error: timed out', 'tcp connect error: timed out'],
    ['That attack failed', 'That attack failed'],
    ['Order rejected: market closed', 'Order rejected: market closed'],
    // technical texts give the fallback
    ['Order rejected at market close', genericErrorText],
    ['Traceback (most recent call last)', genericErrorText],
    ['C:\\Program Files\\x', genericErrorText],
    ['file /home/ann/x missing', genericErrorText],
    ['error in strategy.py:42', genericErrorText],
    // nothing to show
    ['', genericErrorText],
    ['   ', genericErrorText],
  ])('%j shows %j', (raw, shown) => {
    expect(friendlyErrorMessage(raw)).toBe(shown);
  });

  it('gives the caller fallback for values that are not text and for technical texts', () => {
    const options = { fallback: 'Could not save.' };
    for (const raw of [undefined, null, 42, { message: 'x' }, 'at Object.<anonymous>']) {
      expect(friendlyErrorMessage(raw, options)).toBe('Could not save.');
    }
    expect(friendlyErrorMessage('failed to fetch', options)).toBe(servicesUnreachableText);
  });
});

describe('a failed request in the words of either web view', () => {
  // What a fetch rejects with, or what the failure carries, when the remote service cannot be reached.
  it.each<[engine: string, kind: string, raw: string]>([
    ['chromium', 'network', 'Failed to fetch'],
    ['chromium', 'network', 'TypeError: Failed to fetch'],
    ['chromium', 'refused', 'net::ERR_CONNECTION_REFUSED'],
    ['chromium', 'reset', 'net::ERR_CONNECTION_RESET'],
    ['chromium', 'reset', 'net::ERR_CONNECTION_CLOSED'],
    ['chromium', 'timed out', 'net::ERR_CONNECTION_TIMED_OUT'],
    ['chromium', 'timed out', 'net::ERR_TIMED_OUT'],
    ['chromium', 'dns', 'net::ERR_NAME_NOT_RESOLVED'],
    ['chromium', 'offline', 'net::ERR_INTERNET_DISCONNECTED'],
    ['chromium', 'tls', 'net::ERR_CERT_AUTHORITY_INVALID'],
    ['chromium', 'tls', 'net::ERR_SSL_PROTOCOL_ERROR'],
    ['webkit', 'network', 'Load failed'],
    ['webkit', 'network', 'TypeError: Load failed'],
    ['webkit', 'refused', 'Could not connect to server'],
    ['webkit', 'refused', 'Could not connect to the server.'],
    ['webkit', 'refused', 'Could not connect to 127.0.0.1: Connection refused'],
    ['webkit', 'reset', 'The network connection was lost.'],
    ['webkit', 'reset', 'Connection terminated unexpectedly'],
    ['webkit', 'reset', 'Error receiving data: Connection reset by peer'],
    ['webkit', 'timed out', 'The request timed out.'],
    ['webkit', 'timed out', 'Socket I/O timed out'],
    ['webkit', 'timed out', 'Could not connect: Connection timed out'],
    ['webkit', 'dns', 'A server with the specified hostname could not be found.'],
    ['webkit', 'dns', 'Error resolving “api.orvantelix.example”: Name or service not known'],
    ['webkit', 'dns', 'Error resolving “api.orvantelix.example”: Temporary failure in name resolution'],
    ['webkit', 'offline', 'The Internet connection appears to be offline.'],
    ['webkit', 'unreachable', 'Error connecting: No route to host'],
    ['webkit', 'unreachable', 'Error connecting: Network is unreachable'],
    ['webkit', 'tls', 'Unacceptable TLS certificate'],
    ['webkit', 'tls', 'Error performing TLS handshake: An unexpected TLS packet was received.'],
    ['webkit', 'tls', 'TLS connection closed unexpectedly'],
    ['webkit', 'tls', 'An SSL error has occurred and a secure connection to the server cannot be made.'],
    ['webkit', 'tls', 'The certificate for this server is invalid.'],
  ])('%s, %s: %j shows the services text', (_engine, _kind, raw) => {
    expect(friendlyErrorMessage(raw)).toBe(servicesUnreachableText);
    expect(friendlyErrorMessage(raw.toUpperCase())).toBe(servicesUnreachableText);
    expect(errorToMessage(new TypeError(raw), 'Sign in failed. Please try again.')).toBe(servicesUnreachableText);
  });

  it('maps every wording of its table, alone or inside a longer text where it may be', () => {
    for (const wording of requestFailureWordings) {
      const probe = wording.match === 'whole' ? wording.text : `x ${wording.text} y`;
      expect(friendlyErrorMessage(probe), wording.text).toBe(servicesUnreachableText);
    }
    expect(new Set(requestFailureWordings.map((w) => w.engine))).toEqual(new Set(['chromium', 'webkit']));
  });

  it.each([
    // Short wordings count only as the whole text: a sentence that merely contains them is the app's own.
    ['Chart load failed', 'Chart load failed'],
    ['Load failed for this symbol', 'Load failed for this symbol'],
    // The edge cases of the rules keep their results.
    ['network error occurred', 'network error occurred'],
    ['tcp connect error: timed out', 'tcp connect error: timed out'],
    ['connection refused, see orvantelix-python.log', engineUnreachableText],
  ])('%j shows %j', (raw, shown) => {
    expect(friendlyErrorMessage(raw)).toBe(shown);
  });
});

describe('technical signs', () => {
  it.each([
    ['at Object.<anonymous>', 'stackFrame'],
    ['thrown AT  foo', 'stackFrame'],
    ['at [native code]', 'stackFrame'],
    ['at /src/app', 'stackFrame'],
    ['Python TRACEBACK follows', 'traceback'],
    ['App.tsx:12', 'sourceLine'],
    ['store.ts:3', 'sourceLine'],
    ['bundle.js:1:200', 'sourceLine'],
    ['View.jsx:9', 'sourceLine'],
    ['engine.PY:7', 'sourceLine'],
    ['D:\\data', 'drivePath'],
    ['/Users/ann/file', 'folderPath'],
    ['/home/ann/file', 'folderPath'],
    ['unzip py-core/main failed', 'folderPath'],
    ['missing .venv/bin/python', 'folderPath'],
    ['missing \\.venv\\python', 'folderPath'],
    ['a WebKitGTK failure', 'stackWord'],
    ['gtk says no', 'stackWord'],
    ['Py-Core down', 'stackWord'],
    ['uvicorn stopped', 'stackWord'],
    ['libcurl: 7', 'stackWord'],
    ['curl failed', 'stackWord'],
    ['WebView crashed', 'stackWord'],
    ['vite error', 'stackWord'],
    ['FastAPI said 500', 'stackWord'],
    ['React error #31', 'stackWord'],
    ['try npm run dev', 'stackWord'],
    ['DIAGNOSE_BACKEND_HTTP failed', 'diagnosis'],
    ['boom\n  Caused by: refused', 'diagnosis'],
    ['the same request from C++ worked', 'diagnosis'],
  ])('%j is technical by %s', (text, sign) => {
    expect(technicalSignsOf(text)).toContain(sign);
    expect(friendlyErrorMessage(text)).toBe(genericErrorText);
  });

  it.each(['reactive order', 'vitest', 'chat about', 'scripts.tsx', 'the same request from the user', 'what c:'])(
    '%j shows no sign',
    (text) => {
      expect(technicalSignsOf(text)).toEqual([]);
    },
  );
});

describe('errorToMessage', () => {
  class Odd {
    toString() {
      return 'odd thing';
    }
  }
  it.each<[string, unknown, string]>([
    ['null', null, 'fallback'],
    ['undefined', undefined, 'fallback'],
    ['an error object', new Error('Bad symbol'), 'Bad symbol'],
    ['a technical error object', new TypeError('x is undefined at App.tsx:3'), 'fallback'],
    ['a text', 'Failed to fetch', servicesUnreachableText],
    ['an object with a message', { message: 'Quota reached', error: 'ignored' }, 'Quota reached'],
    ['an object with an error text', { error: 'Account locked' }, 'Account locked'],
    ['a message that is not text', { message: 3, error: 'Account locked' }, 'Account locked'],
    ['a number', 404, '404'],
    ['an object with neither', new Odd(), 'odd thing'],
    ['a blank message', { message: '  ' }, 'fallback'],
  ])('%s', (_, value, shown) => {
    expect(errorToMessage(value, 'fallback')).toBe(shown);
  });

  it('falls back to the generic text by default and when the text form throws', () => {
    expect(errorToMessage(undefined)).toBe(genericErrorText);
    expect(errorToMessage(Object.create(null))).toBe(genericErrorText);
  });
});
