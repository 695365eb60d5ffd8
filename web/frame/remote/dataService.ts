// The remote service's built-in market-data calls: symbol catalogue, fundamentals, factor tables and
// macro series. Each fails with the service's message, or with a fixed text when the answer's shape
// is wrong.

import { miscApiPrefix, remoteFetch } from './remoteFetch';
import { isObject } from '../jsonShape';

export const INVALID_FUNDAMENTALS = 'Invalid fundamentals response from ZV server';
export const INVALID_FACTORS = 'Invalid factors response from ZV server';
export const INVALID_MACRO = 'Invalid macro response from ZV server';

async function getWithUser(operation: string, route: string): Promise<unknown> {
  const result = await remoteFetch(operation, miscApiPrefix + route, { method: 'GET' }, { auth: true });
  if (result.failure) throw new Error(result.failure.message);
  return result.data;
}

export function getAllSymbols(): Promise<unknown> {
  return getWithUser('zv.b2.getAllSymbols', '/all_symbols');
}

/** The largest unpacked fundamentals text accepted: a bigger body is refused before it is all in memory. */
export const MAX_FUNDAMENTALS_TEXT_BYTES = 32 * 1024 * 1024;

export class UnpackedTooLargeError extends Error {
  constructor(limit: number) {
    super(`Unpacked data exceeds ${limit} bytes`);
    this.name = 'UnpackedTooLargeError';
  }
}

/**
 * Unpacks gzip-compressed JSON given as bytes or as a list of byte values. With `maxBytes`, reading stops
 * and fails as soon as the unpacked text grows past it.
 */
export async function gunzipJson(
  bytes: Uint8Array | ArrayLike<number> | Iterable<number>,
  maxBytes = Number.POSITIVE_INFINITY,
): Promise<unknown> {
  const input = bytes instanceof Uint8Array ? bytes : Uint8Array.from(bytes as ArrayLike<number>);
  const stream = new DecompressionStream('gzip');
  const writer = stream.writable.getWriter();
  const written = writer.write(input as Uint8Array<ArrayBuffer>).then(() => writer.close());
  written.catch(() => undefined); // the reader below sees the same failure
  const chunks: Uint8Array[] = [];
  let length = 0;
  const reader = stream.readable.getReader();
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    chunks.push(value);
    length += value.length;
    if (length > maxBytes) {
      await reader.cancel().catch(() => undefined);
      await writer.abort().catch(() => undefined);
      throw new UnpackedTooLargeError(maxBytes);
    }
  }
  await written;
  const joined = new Uint8Array(length);
  let offset = 0;
  for (const chunk of chunks) {
    joined.set(chunk, offset);
    offset += chunk.length;
  }
  return JSON.parse(new TextDecoder('utf-8').decode(joined)) as unknown;
}

/** A list of whole numbers from 0 to 255, the only packed form accepted. */
function isByteList(value: unknown): value is number[] {
  return (
    Array.isArray(value) &&
    value.every((item) => typeof item === 'number' && Number.isInteger(item) && item >= 0 && item <= 255)
  );
}

/**
 * The fundamentals record of an answer: given plainly, or gzip-packed under `data` as a list of byte
 * values. A packed body that is not such a list, does not unpack, unpacks to more than 32 MiB or is not
 * JSON fails with the one fixed text, never with the unpacker's own.
 */
export async function parseFundamentalsResponse(answer: unknown): Promise<unknown> {
  if (!isObject(answer) || !isObject(answer.symbolData)) throw new Error(INVALID_FUNDAMENTALS);
  const symbolData = answer.symbolData;
  if (!Object.prototype.hasOwnProperty.call(symbolData, 'data')) {
    const isRecord =
      typeof symbolData.symbol === 'string' ||
      (symbolData.balanceSheet !== undefined && symbolData.balanceSheet !== null) ||
      (symbolData.incomeStatement !== undefined && symbolData.incomeStatement !== null);
    if (!isRecord) throw new Error(INVALID_FUNDAMENTALS);
    return symbolData;
  }
  const packed = symbolData.data;
  if (!isByteList(packed)) throw new Error(INVALID_FUNDAMENTALS);
  try {
    return await gunzipJson(packed, MAX_FUNDAMENTALS_TEXT_BYTES);
  } catch {
    throw new Error(INVALID_FUNDAMENTALS);
  }
}

export async function fetchFundamentals(ticker: string, operation: string): Promise<unknown> {
  const answer = await getWithUser(operation, `/fundamentals?ticker=${encodeURIComponent(ticker)}`);
  return parseFundamentalsResponse(answer);
}

export function getFundamentalsData(ticker: string): Promise<unknown> {
  return fetchFundamentals(ticker, 'zv.b2.getFundamentalsData');
}

/** The answer's `data` when it comes from the named source and holds an object under `field`. */
function sourcedData(answer: unknown, source: string, field: string, invalid: string): Record<string, unknown> {
  const data = isObject(answer) ? answer.data : undefined;
  if (!isObject(data) || data.source !== source || !isObject(data[field])) throw new Error(invalid);
  return data;
}

export async function getFamaFrenchFactors(): Promise<unknown> {
  const answer = await getWithUser('zv.b2.getFamaFrenchFactors', '/factors');
  return sourcedData(answer, 'open-french', 'datasets', INVALID_FACTORS);
}

export async function getMacroData(): Promise<unknown> {
  const answer = await getWithUser('zv.b2.getMacroData', '/macro');
  return sourcedData(answer, 'open-fred', 'series', INVALID_MACRO);
}

/** A catalogue entry without its leading "fundamentals-open/" or "fundamentals/" (any letter case). */
export function stripFundamentalsPrefix(value: unknown): string {
  if (typeof value !== 'string') return '';
  const lowered = value.toLowerCase();
  for (const prefix of ['fundamentals-open/', 'fundamentals/']) {
    if (lowered.startsWith(prefix)) return value.slice(prefix.length);
  }
  return value;
}
