// The AI provider's Messages API (Anthropic): one streamed request per model turn, with the user's own key.
// The client builds only the envelope (body, system block, top-level cache marker, headers, transport) and reads
// the reasoning, reply, signature and usage out of the event stream.

import { isDesktopShell } from '../../workspace';
import { shellFetch, withSecretsHeld, withoutSecret, isObject } from '../../frame';
import { aiProviderOrigin } from './providerOrigin';

export const anthropicApiVersion = '2023-06-01';
// The current Sonnet: the dated Sonnet 4 model the menu marks deprecated (June 2026) is no default to start from.
export const defaultAnthropicModel = 'claude-sonnet-4-6';
export const thinkingBudgetTokens = 10000;
export const promptCacheControl: Readonly<{ type: 'ephemeral'; ttl: '1h' }> = Object.freeze({
  type: 'ephemeral',
  ttl: '1h',
});
const messagesPath = '/v1/messages';
const errorBodyChars = 2000;
/** What the provider needs left for the reply when a thinking budget is sent. */
const replyTokenReserve = 1024;

/** The Claude models in menu order. */
export const anthropicModels: readonly Readonly<{ id: string; label: string }>[] = Object.freeze(
  [
    { id: 'claude-sonnet-4-6', label: 'Claude Sonnet 4.6' },
    { id: 'claude-opus-4-7', label: 'Claude Opus 4.7' },
    { id: 'claude-haiku-4-5-20251001', label: 'Claude Haiku 4.5' },
    { id: 'claude-opus-4-6', label: 'Claude Opus 4.6' },
    { id: 'claude-sonnet-4-5-20250929', label: 'Claude Sonnet 4.5' },
    { id: 'claude-opus-4-5-20251101', label: 'Claude Opus 4.5' },
    { id: 'claude-opus-4-1-20250805', label: 'Claude Opus 4.1' },
    { id: 'claude-sonnet-4-20250514', label: 'Claude Sonnet 4 (deprecated June 2026)' },
    { id: 'claude-opus-4-20250514', label: 'Claude Opus 4 (deprecated June 2026)' },
  ].map((model) => Object.freeze(model)),
);

export interface TextBlock {
  type: 'text';
  text: string;
  cache_control?: typeof promptCacheControl;
}

export interface ThinkingBlock {
  type: 'thinking';
  thinking: string;
  signature?: string;
}

export type ContentBlock = TextBlock | ThinkingBlock;

export interface ApiMessage {
  role: 'user' | 'assistant';
  content: string | ContentBlock[];
}

export interface TokenUsage {
  input_tokens: number;
  output_tokens: number;
  cache_creation_input_tokens?: number;
  cache_read_input_tokens?: number;
}

export interface StreamState {
  thinking: string;
  text: string;
  signature: string;
  usage: TokenUsage;
  /** Whether the provider's "message_stop" arrived: an answer without it was cut short. */
  stopped: boolean;
}

export interface ProviderReply {
  text: string;
  thinking: string;
  assistantContentBlocks: ContentBlock[];
  usage: TokenUsage;
  /** The answer passed the reply cap: reading stopped there, and the texts hold what came before it. */
  tooLarge?: boolean;
}

export interface StreamCallbacks {
  /** Called with the whole reasoning text so far, once per reasoning delta. */
  onThinkingDelta?: (thinking: string) => void;
  /** Called with the whole reply text so far, once per text delta. */
  onTextDelta?: (text: string) => void;
}

export type ThinkingConfig =
  { type: 'adaptive'; display: 'summarized' } | { type: 'enabled'; budget_tokens: number; display: 'summarized' };

export interface SendAnthropicOptions extends StreamCallbacks {
  apiKey: string;
  system: string;
  messages: readonly unknown[];
  model?: string;
  maxTokens?: number;
  thinkingEnabled?: boolean;
  /** Aborts the request; the call then rejects with the abort's error. */
  signal?: AbortSignal;
  /** How long the stream may stay silent before the request is aborted (120 s unless given). */
  stallTimeoutMs?: number;
  /** The most reasoning and reply text read of one answer (`maxReplyChars` unless given). */
  maxReplyChars?: number;
}

/**
 * The most text of one answer, reasoning and reply together, that is read: beyond it reading stops, so a
 * runaway answer can neither freeze the page nor grow the saved chats without end.
 */
export const maxReplyChars = 2 * 1024 * 1024;

export const streamStallTimeoutMs = 120_000;
export const streamStalledText = (ms: number) => `Anthropic stream error: no data received for ${Math.round(ms / 1000)} s.`;

/** A failure of the provider client; `status` is the HTTP status when the provider refused the request. */
export class ProviderError extends Error {
  readonly status: number | undefined;
  /** A text for developers, not for the chat (the chat shows its generic failure instead). */
  readonly technical: boolean;
  constructor(message: string, status?: number, technical = false) {
    super(message);
    this.name = 'ProviderError';
    this.status = status;
    this.technical = technical;
  }
}

export const streamEndedEarlyText = 'Anthropic stream ended before the reply was complete.';

function trimmedId(id: unknown): string {
  return typeof id === 'string' ? id.trim() : '';
}

function containsAny(id: string, patterns: readonly string[]): boolean {
  const lower = id.toLowerCase();
  return patterns.some((pattern) => lower.includes(pattern));
}

export function resolveAnthropicModel(id: unknown): string {
  const trimmed = trimmedId(id);
  return trimmed === '' ? defaultAnthropicModel : trimmed;
}

/** The menu label of a model id; an id outside the table is its own label. */
export function anthropicModelLabel(id: string): string {
  return anthropicModels.find((model) => model.id === id)?.label ?? id;
}

export function isThinkingCapableModel(id: unknown): boolean {
  const trimmed = trimmedId(id);
  if (trimmed === '' || containsAny(trimmed, ['claude-3', 'claude-haiku'])) return false;
  return containsAny(trimmed, ['claude-sonnet-4', 'claude-opus-4']);
}

const capRows: readonly [readonly string[], number][] = [
  [['claude-opus-4-7', 'claude-opus-4-6'], 128000],
  [['claude-sonnet-4-6', 'claude-haiku-4-5', 'claude-sonnet-4-5'], 64000],
  [['claude-opus-4-5', 'claude-opus-4-1'], 32000],
  [['claude-sonnet-4-20250514', 'claude-sonnet-4-0'], 64000],
  [['claude-opus-4-20250514', 'claude-opus-4-0'], 32000],
];
const fallbackCap = 8192;

export function maxOutputTokensForModel(id: unknown): number {
  const trimmed = trimmedId(id);
  if (trimmed === '') return fallbackCap;
  return capRows.find(([patterns]) => containsAny(trimmed, patterns))?.[1] ?? fallbackCap;
}

export function clampMaxTokens(maxTokens: unknown, id: unknown): number {
  const cap = maxOutputTokensForModel(id);
  return typeof maxTokens === 'number' && Number.isFinite(maxTokens) && maxTokens > 0
    ? Math.min(Math.trunc(maxTokens), cap)
    : cap;
}

/**
 * The thinking parameter of a request, or undefined. The "enabled" form's budget stays below the request's
 * output limit (`maxTokens`, the model's cap when not given), which the provider requires.
 */
export function thinkingConfigForModel(
  id: unknown,
  { enabled, maxTokens }: { enabled: boolean; maxTokens?: number },
): ThinkingConfig | undefined {
  if (!enabled || !isThinkingCapableModel(id)) return undefined;
  if (containsAny(trimmedId(id), ['claude-opus-4-7', 'claude-opus-4-8', 'claude-sonnet-4-6', 'claude-opus-4-6']))
    return { type: 'adaptive', display: 'summarized' };
  const limit = maxTokens ?? maxOutputTokensForModel(id);
  return {
    type: 'enabled',
    budget_tokens: Math.min(thinkingBudgetTokens, limit - replyTokenReserve),
    display: 'summarized',
  };
}

/** Puts the prompt-cache marker on a message: on its text, or on the last of its blocks. */
export function markCacheBreakpoint(message: ApiMessage): void {
  const { content } = message;
  if (typeof content === 'string') {
    message.content = [{ type: 'text', text: content, cache_control: promptCacheControl }];
  } else if (Array.isArray(content) && content.length > 0) {
    const last = content[content.length - 1] as ContentBlock;
    message.content = [...content.slice(0, -1), { ...last, cache_control: promptCacheControl } as ContentBlock];
  }
}

/** The messages the provider accepts, each reduced to its role and content, in order. */
export function validateApiMessages(messages: readonly unknown[]): ApiMessage[] {
  const valid: ApiMessage[] = [];
  for (const message of Array.isArray(messages) ? messages : []) {
    if (!isObject(message)) continue;
    const { role, content } = message;
    if (role !== 'user' && role !== 'assistant') continue;
    if (typeof content === 'string' || (Array.isArray(content) && content.length > 0))
      valid.push({ role, content: content as ApiMessage['content'] });
  }
  return valid;
}

export function buildMessagesRequest(options: {
  model: string;
  maxTokens: number;
  system: unknown;
  messages: ApiMessage[];
  thinking: ThinkingConfig | undefined;
}): Record<string, unknown> {
  if (typeof options.system !== 'string' || options.system.trim() === '')
    throw new ProviderError('Orvantelix AI: system prompt is required.');
  const body: Record<string, unknown> = {
    model: options.model,
    max_tokens: options.maxTokens,
    system: [{ type: 'text', text: options.system, cache_control: promptCacheControl }],
    messages: options.messages,
    cache_control: promptCacheControl,
    stream: true,
  };
  if (options.thinking) body.thinking = options.thinking;
  return body;
}

export function buildAssistantBlocks(thinking: string, signature: string, text: string): ContentBlock[] {
  const blocks: ContentBlock[] = [];
  const trimmedSignature = signature.trim();
  if (thinking !== '' || trimmedSignature !== '')
    blocks.push(
      trimmedSignature !== '' ? { type: 'thinking', thinking, signature: trimmedSignature } : { type: 'thinking', thinking },
    );
  if (text !== '') blocks.push({ type: 'text', text });
  return blocks;
}

function count(value: unknown): number {
  const number = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  return Number.isFinite(number) ? Math.max(0, Math.trunc(number)) : 0;
}

export function normalizeUsage(record: unknown): TokenUsage {
  const source = isObject(record) ? record : {};
  const usage: TokenUsage = { input_tokens: count(source.input_tokens), output_tokens: count(source.output_tokens) };
  const creation = count(source.cache_creation_input_tokens);
  const read = count(source.cache_read_input_tokens);
  if (creation > 0) usage.cache_creation_input_tokens = creation;
  if (read > 0) usage.cache_read_input_tokens = read;
  return usage;
}

export function newStreamState(): StreamState {
  return { thinking: '', text: '', signature: '', usage: { input_tokens: 0, output_tokens: 0 }, stopped: false };
}

/** Applies one server-sent event to the answer read so far. */
export function applySseEvent(state: StreamState, eventText: string, callbacks: StreamCallbacks = {}): void {
  const data = eventText
    .split('\n')
    .map((line) => line.replace(/\r$/, ''))
    .filter((line) => line.startsWith('data:'))
    .map((line) => line.slice('data:'.length).replace(/^\s+/, ''))
    .join('');
  if (data === '' || data === '[DONE]') return;
  let event: unknown;
  try {
    event = JSON.parse(data);
  } catch {
    return;
  }
  if (!isObject(event)) return;
  switch (event.type) {
    case 'error': {
      if (!('error' in event)) return;
      const error = event.error;
      const message = isObject(error) && typeof error.message === 'string' ? error.message : JSON.stringify(error);
      throw new ProviderError(`Anthropic stream error: ${message}`);
    }
    case 'message_start': {
      const message = event.message;
      if (!isObject(message) || !('usage' in message)) return;
      const usage = normalizeUsage(message.usage);
      state.usage.input_tokens = usage.input_tokens;
      if (usage.output_tokens > 0) state.usage.output_tokens = usage.output_tokens;
      return;
    }
    case 'message_delta': {
      if (!('usage' in event)) return;
      const usage = normalizeUsage(event.usage);
      if (usage.input_tokens > 0) state.usage.input_tokens = usage.input_tokens;
      if (usage.output_tokens > 0) state.usage.output_tokens = usage.output_tokens;
      return;
    }
    case 'message_stop':
      state.stopped = true;
      return;
    case 'content_block_delta': {
      const delta = event.delta;
      if (!isObject(delta)) return;
      if (delta.type === 'thinking_delta' && typeof delta.thinking === 'string') {
        state.thinking += delta.thinking;
        callbacks.onThinkingDelta?.(state.thinking);
      } else if (delta.type === 'signature_delta' && typeof delta.signature === 'string') {
        state.signature = delta.signature;
      } else if (delta.type === 'text_delta' && typeof delta.text === 'string') {
        state.text += delta.text;
        callbacks.onTextDelta?.(state.text);
      }
      return;
    }
    default:
      return;
  }
}

/** Whether the answer read so far passed the cap (an event still waiting for its end counts too). */
const pastCap = (state: StreamState, cap: number, waiting = 0) => state.thinking.length + state.text.length + waiting > cap;

/** The answer cut at the cap, as far as it was read. */
function tooLargeResult(state: StreamState, cap: number): ProviderReply {
  const thinking = state.thinking.slice(0, cap);
  const text = state.text.slice(0, Math.max(0, cap - thinking.length));
  return {
    text,
    thinking,
    assistantContentBlocks: buildAssistantBlocks(thinking, state.signature, text),
    usage: normalizeUsage(state.usage),
    tooLarge: true,
  };
}

const capOf = (cap: number | undefined) => (typeof cap === 'number' && cap > 0 ? cap : maxReplyChars);

function streamResult(state: StreamState): ProviderReply {
  if (!state.stopped) throw new ProviderError(streamEndedEarlyText);
  return {
    text: state.text,
    thinking: state.thinking,
    assistantContentBlocks: buildAssistantBlocks(state.thinking, state.signature, state.text),
    usage: normalizeUsage(state.usage),
  };
}

/** Line ends as line feeds; a carriage return at the very end waits, since its line feed may be in the next chunk. */
function toLineFeeds(text: string, final: boolean): { done: string; held: string } {
  const held = !final && text.endsWith('\r') ? '\r' : '';
  const body = held === '' ? text : text.slice(0, -1);
  return { done: body.replace(/\r\n?/g, '\n'), held };
}

/** Reads an event stream as it arrives; the callbacks see every delta before the stream ends. */
export async function readSseStream(
  body: ReadableStream<Uint8Array>,
  callbacks: StreamCallbacks = {},
  onData?: () => void,
  replyCap?: number,
): Promise<ProviderReply> {
  const cap = capOf(replyCap);
  const state = newStreamState();
  const reader = body.getReader();
  const decoder = new TextDecoder('utf-8');
  let buffer = '';
  let held = '';
  const cutEvents = () => {
    for (let end = buffer.indexOf('\n\n'); end !== -1; end = buffer.indexOf('\n\n')) {
      const event = buffer.slice(0, end);
      buffer = buffer.slice(end + 2);
      applySseEvent(state, event, callbacks);
    }
  };
  try {
    for (;;) {
      let chunk: ReadableStreamReadResult<Uint8Array>;
      try {
        chunk = await reader.read();
      } catch {
        // The answer had begun: a transport that breaks off now ("terminated", a reset) left it incomplete.
        throw new ProviderError(streamEndedEarlyText);
      }
      const { done, value } = chunk;
      onData?.();
      const converted = toLineFeeds(held + (done ? decoder.decode() : decoder.decode(value, { stream: true })), done);
      held = converted.held;
      buffer += converted.done;
      cutEvents();
      if (pastCap(state, cap, buffer.length)) {
        // Nothing more is read: the request is dropped and the answer is what came before the cap.
        await reader.cancel().catch(() => undefined);
        return tooLargeResult(state, cap);
      }
      if (done) break;
    }
    if (buffer.trim() !== '') applySseEvent(state, buffer, callbacks);
  } finally {
    reader.releaseLock();
  }
  return pastCap(state, cap) ? tooLargeResult(state, cap) : streamResult(state);
}

/** Reads a whole event-stream text at once. */
export function parseSseText(text: string, callbacks: StreamCallbacks = {}, replyCap?: number): ProviderReply {
  const cap = capOf(replyCap);
  const state = newStreamState();
  for (const event of text.split(/\r\n\r\n|\n\n/)) {
    applySseEvent(state, event, callbacks);
    if (pastCap(state, cap)) return tooLargeResult(state, cap);
  }
  return streamResult(state);
}

type FetchLike = (url: string, init?: RequestInit) => Promise<Response>;

export interface ProviderTransport {
  /** The shell's HTTP fetch, or undefined when it cannot be had. */
  loadShellHttpFetch: () => Promise<FetchLike | undefined>;
  inShell: () => boolean;
  pageFetch: FetchLike;
  origin: () => string;
}

/** Whether the url is the AI provider's (its host is the origin's host). */
export function isProviderUrl(url: string, origin: string): boolean {
  try {
    return new URL(url).host === new URL(origin).host;
  } catch {
    return url.startsWith(`${origin}/`);
  }
}

export function shellPluginUnavailableText(origin: string): string {
  return (
    "Orvantelix AI: the shell's HTTP plugin is not available, so calls to the AI provider cannot run in the desktop " +
    `shell. Enable the HTTP plugin with an HTTP scope that allows ${origin}.`
  );
}

/** The transport: the shell's HTTP service for the provider inside the shell, the page's fetch elsewhere. */
export function createProviderFetch(transport: ProviderTransport): FetchLike {
  return async (url, init) => {
    const address = String(url);
    const shellHttp = await transport.loadShellHttpFetch();
    const origin = transport.origin();
    if (transport.inShell() && isProviderUrl(address, origin)) {
      if (!shellHttp) throw new ProviderError(shellPluginUnavailableText(origin), undefined, true);
      return shellHttp(address, init);
    }
    return transport.pageFetch(address, init);
  };
}

export const defaultProviderTransport: ProviderTransport = {
  loadShellHttpFetch: () => Promise.resolve(shellFetch),
  // Read at call time: the IDE's module may still be loading when this one is.
  inShell: () => isDesktopShell(),
  pageFetch: (url, init) => globalThis.fetch(url, init),
  origin: aiProviderOrigin,
};

export const providerFetch: FetchLike = createProviderFetch(defaultProviderTransport);

/**
 * Sends one conversation and reads the streamed answer; a sent request runs to its end. The key is held while
 * the request runs, so that whatever is logged or reported meanwhile is scrubbed of it, and no failure text
 * carries it afterwards (a refusal may quote the key it was sent).
 */
export async function sendAnthropicMessages(
  options: SendAnthropicOptions,
  transport: ProviderTransport = defaultProviderTransport,
): Promise<ProviderReply> {
  const key = typeof options.apiKey === 'string' ? options.apiKey : '';
  try {
    return await withSecretsHeld([key], () => sendOnce(options, transport));
  } catch (error) {
    const scrubbed = error instanceof Error ? withoutSecret(error.message, key) : undefined;
    // Defined on the error itself: some errors (DOMException) have a message that cannot be assigned.
    if (scrubbed !== undefined && error instanceof Error && scrubbed !== error.message)
      Object.defineProperty(error, 'message', { value: scrubbed, configurable: true, writable: true });
    throw error;
  }
}

/**
 * Runs one request under a watchdog: a stream that delivers nothing for the stall time is aborted and fails
 * with its own text, so a turn never waits for ever. A caller's abort signal aborts the request too.
 */
function withStallWatch(
  options: SendAnthropicOptions,
  run: (signal: AbortSignal, onData: () => void) => Promise<ProviderReply>,
): Promise<ProviderReply> {
  const limit =
    typeof options.stallTimeoutMs === 'number' && options.stallTimeoutMs > 0 ? options.stallTimeoutMs : streamStallTimeoutMs;
  const abort = new AbortController();
  const outer = options.signal;
  return new Promise<ProviderReply>((resolve, reject) => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    let settled = false;
    const onOuterAbort = () => {
      finish(() => reject(outer?.reason ?? new DOMException('The request was aborted.', 'AbortError')));
      abort.abort(outer?.reason);
    };
    const finish = (action: () => void) => {
      if (settled) return;
      settled = true;
      if (timer !== undefined) clearTimeout(timer);
      outer?.removeEventListener('abort', onOuterAbort);
      action();
    };
    const arm = () => {
      if (settled) return;
      if (timer !== undefined) clearTimeout(timer);
      timer = setTimeout(() => {
        finish(() => reject(new ProviderError(streamStalledText(limit))));
        abort.abort();
      }, limit);
    };
    if (outer?.aborted) {
      onOuterAbort();
      return;
    }
    outer?.addEventListener('abort', onOuterAbort, { once: true });
    arm();
    run(abort.signal, arm).then(
      (reply) =>
        finish(() => {
          // An answer cut at the cap is not read to its end: the request goes.
          if (reply.tooLarge === true) abort.abort();
          resolve(reply);
        }),
      (error: unknown) => finish(() => reject(error)),
    );
  });
}

async function sendOnce(options: SendAnthropicOptions, transport: ProviderTransport): Promise<ProviderReply> {
  return withStallWatch(options, (signal, onData) => sendWatched(options, transport, signal, onData));
}

async function sendWatched(
  options: SendAnthropicOptions,
  transport: ProviderTransport,
  signal: AbortSignal,
  onData: () => void,
): Promise<ProviderReply> {
  const messages = validateApiMessages(options.messages);
  if (messages.length === 0) throw new ProviderError('Anthropic request requires at least one user message.');
  const model = resolveAnthropicModel(options.model);
  const maxTokens = clampMaxTokens(options.maxTokens, model);
  const thinking = thinkingConfigForModel(model, { enabled: options.thinkingEnabled === true, maxTokens });
  const body = buildMessagesRequest({ model, maxTokens, system: options.system, messages, thinking });
  const send = transport === defaultProviderTransport ? providerFetch : createProviderFetch(transport);
  const response = await send(`${transport.origin()}${messagesPath}`, {
    method: 'POST',
    headers: {
      'content-type': 'application/json',
      'x-api-key': options.apiKey,
      'anthropic-version': anthropicApiVersion,
      'anthropic-dangerous-direct-browser-access': 'true',
    },
    body: JSON.stringify(body),
    signal,
  });
  onData();
  if (response.status < 200 || response.status > 299) {
    const text = await response.text();
    throw new ProviderError(`Anthropic API ${response.status}: ${text.slice(0, errorBodyChars)}`, response.status);
  }
  const callbacks: StreamCallbacks = { onThinkingDelta: options.onThinkingDelta, onTextDelta: options.onTextDelta };
  const cap = options.maxReplyChars;
  return response.body
    ? readSseStream(response.body, callbacks, onData, cap)
    : parseSseText(await response.text(), callbacks, cap);
}
