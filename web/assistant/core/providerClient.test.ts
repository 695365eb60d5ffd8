// @vitest-environment node

import { describe, expect, it, vi } from 'vitest';
import {
  anthropicModelLabel,
  applySseEvent,
  clampMaxTokens,
  createProviderFetch,
  markCacheBreakpoint,
  maxOutputTokensForModel,
  isThinkingCapableModel,
  newStreamState,
  parseSseText,
  promptCacheControl,
  readSseStream,
  resolveAnthropicModel,
  sendAnthropicMessages,
  shellPluginUnavailableText,
  streamEndedEarlyText,
  streamStallTimeoutMs,
  streamStalledText,
  thinkingConfigForModel,
  type ApiMessage,
  type ProviderTransport,
} from './providerClient';
import { resolveProviderOrigin } from './providerOrigin';
import { logRemoteError, scrubText } from '../../frame';

const origin = 'https://api.anthropic.com';

function sse(events: readonly object[], lineEnd = '\n'): string {
  return events.map((event) => `data: ${JSON.stringify(event)}${lineEnd}${lineEnd}`).join('');
}

const textDelta = (text: string) => ({ type: 'content_block_delta', index: 0, delta: { type: 'text_delta', text } });
const thinkingDelta = (thinking: string) => ({ type: 'content_block_delta', delta: { type: 'thinking_delta', thinking } });
const stop = { type: 'message_stop' };

function streamOf(chunks: readonly (string | Uint8Array)[]): ReadableStream<Uint8Array> {
  const encoder = new TextEncoder();
  return new ReadableStream({
    start(controller) {
      for (const chunk of chunks) controller.enqueue(typeof chunk === 'string' ? encoder.encode(chunk) : chunk);
      controller.close();
    },
  });
}

function fakeTransport(response: () => Response, inShell = false) {
  const calls: { url: string; init?: RequestInit; via: string }[] = [];
  const transport: ProviderTransport = {
    loadShellHttpFetch: () =>
      Promise.resolve((url: string, init?: RequestInit) => {
        calls.push({ url, init, via: 'shell' });
        return Promise.resolve(response());
      }),
    inShell: () => inShell,
    pageFetch: (url, init) => {
      calls.push({ url, init, via: 'page' });
      return Promise.resolve(response());
    },
    origin: () => origin,
  };
  return { transport, calls };
}

const okStream = () => new Response(sse([textDelta('Hi'), stop]), { status: 200 });

describe('the models', () => {
  it.each([
    ['', 'claude-sonnet-4-6'],
    ['   ', 'claude-sonnet-4-6'],
    [undefined, 'claude-sonnet-4-6'],
    [' claude-opus-4-7 ', 'claude-opus-4-7'],
  ])('resolve %j to %s', (id, expected) => {
    expect(resolveAnthropicModel(id)).toBe(expected);
  });

  it('label ids from the table, and unknown ids as themselves', () => {
    expect(anthropicModelLabel('claude-haiku-4-5-20251001')).toBe('Claude Haiku 4.5');
    expect(anthropicModelLabel('my-model')).toBe('my-model');
  });

  // id, supports thinking, thinking form when enabled, cap
  it.each([
    ['claude-sonnet-4-6', true, { type: 'adaptive', display: 'summarized' }, 64000],
    ['claude-opus-4-7', true, { type: 'adaptive', display: 'summarized' }, 128000],
    ['claude-opus-4-6', true, { type: 'adaptive', display: 'summarized' }, 128000],
    ['claude-opus-4-8-preview', true, { type: 'adaptive', display: 'summarized' }, 8192],
    ['claude-opus-4-1-20250805', true, { type: 'enabled', budget_tokens: 10000, display: 'summarized' }, 32000],
    ['CLAUDE-SONNET-4-5-20250929', true, { type: 'enabled', budget_tokens: 10000, display: 'summarized' }, 64000],
    ['claude-sonnet-4-20250514', true, { type: 'enabled', budget_tokens: 10000, display: 'summarized' }, 64000],
    ['claude-opus-4-0', true, { type: 'enabled', budget_tokens: 10000, display: 'summarized' }, 32000],
    // No cap row: the budget stays below the 8192 cap.
    ['claude-sonnet-4-9', true, { type: 'enabled', budget_tokens: 7168, display: 'summarized' }, 8192],
    ['claude-haiku-4-5-20251001', false, undefined, 64000],
    ['claude-3-7-sonnet-latest', false, undefined, 8192],
    ['claude-3-opus-4', false, undefined, 8192],
    ['', false, undefined, 8192],
  ] as const)('%j: thinking %s, form %j, cap %i', (id, supports, form, cap) => {
    expect(isThinkingCapableModel(id)).toBe(supports);
    expect(thinkingConfigForModel(id, { enabled: true })).toEqual(form);
    expect(thinkingConfigForModel(id, { enabled: false })).toBeUndefined();
    expect(maxOutputTokensForModel(id)).toBe(cap);
  });

  it.each([
    [0, 64000],
    [-5, 64000],
    ['1000', 64000],
    [Number.NaN, 64000],
    [Number.POSITIVE_INFINITY, 64000],
    [1000.7, 1000],
    [100000, 64000],
  ])('clamp max tokens %j to %i', (maxTokens, expected) => {
    expect(clampMaxTokens(maxTokens, 'claude-sonnet-4-6')).toBe(expected);
  });

  it('keep a thinking budget below a smaller request limit', () => {
    expect(thinkingConfigForModel('claude-opus-4-1', { enabled: true, maxTokens: 4000 })).toEqual({
      type: 'enabled',
      budget_tokens: 2976,
      display: 'summarized',
    });
  });
});

describe('markCacheBreakpoint', () => {
  it.each<[ApiMessage['content'] | number, unknown]>([
    ['hello', [{ type: 'text', text: 'hello', cache_control: promptCacheControl }]],
    [
      [
        { type: 'thinking', thinking: 'x', signature: 's' },
        { type: 'text', text: 'b' },
      ],
      [
        { type: 'thinking', thinking: 'x', signature: 's' },
        { type: 'text', text: 'b', cache_control: promptCacheControl },
      ],
    ],
    [[], []],
    [42, 42],
  ])('marks %j', (content, expected) => {
    const message = { role: 'user', content } as ApiMessage;
    markCacheBreakpoint(message);
    expect(message.content).toEqual(expected);
  });
});

describe('the request', () => {
  it('has the four headers and the body fields in order, with every cache marker', async () => {
    const { transport, calls } = fakeTransport(okStream);
    await sendAnthropicMessages(
      {
        apiKey: 'sk-test',
        system: 'SYSTEM',
        messages: [
          { role: 'system', content: 'dropped' },
          { role: 'user', content: [] },
          { role: 'assistant', content: '', extra: 1 },
          { role: 'user', content: 'Q' },
        ],
        model: 'claude-opus-4-1-20250805',
        thinkingEnabled: true,
      },
      transport,
    );
    expect(calls).toHaveLength(1);
    const [call] = calls;
    expect(call?.url).toBe(`${origin}/v1/messages`);
    expect(call?.via).toBe('page');
    expect(call?.init?.method).toBe('POST');
    expect(call?.init?.headers).toEqual({
      'content-type': 'application/json',
      'x-api-key': 'sk-test',
      'anthropic-version': '2023-06-01',
      'anthropic-dangerous-direct-browser-access': 'true',
    });
    const body = JSON.parse(String(call?.init?.body)) as Record<string, unknown>;
    expect(Object.keys(body)).toEqual(['model', 'max_tokens', 'system', 'messages', 'cache_control', 'stream', 'thinking']);
    expect(body).toEqual({
      model: 'claude-opus-4-1-20250805',
      max_tokens: 32000,
      system: [{ type: 'text', text: 'SYSTEM', cache_control: { type: 'ephemeral', ttl: '1h' } }],
      messages: [
        { role: 'assistant', content: '' },
        { role: 'user', content: 'Q' },
      ],
      cache_control: { type: 'ephemeral', ttl: '1h' },
      stream: true,
      thinking: { type: 'enabled', budget_tokens: 10000, display: 'summarized' },
    });
  });

  it('leaves thinking out when it is off, and uses the default model', async () => {
    const { transport, calls } = fakeTransport(okStream);
    await sendAnthropicMessages({ apiKey: 'k', system: 'S', messages: [{ role: 'user', content: 'Q' }] }, transport);
    const body = JSON.parse(String(calls[0]?.init?.body)) as Record<string, unknown>;
    expect(body.model).toBe('claude-sonnet-4-6');
    expect(body.max_tokens).toBe(64000);
    expect('thinking' in body).toBe(false);
  });

  it.each([
    [{ system: 'S', messages: [{ role: 'system', content: 'x' }] }, 'Anthropic request requires at least one user message.'],
    [{ system: '  ', messages: [{ role: 'user', content: 'x' }] }, 'Orvantelix AI: system prompt is required.'],
  ])('refuses %j before sending', async (options, text) => {
    const { transport, calls } = fakeTransport(okStream);
    await expect(sendAnthropicMessages({ apiKey: 'k', ...options }, transport)).rejects.toThrow(text);
    expect(calls).toHaveLength(0);
  });

  it('fails on an error status with the first 2000 characters of the body and the status', async () => {
    const body = 'e'.repeat(5000);
    const { transport } = fakeTransport(() => new Response(body, { status: 401 }));
    const failure = sendAnthropicMessages(
      { apiKey: 'k', system: 'S', messages: [{ role: 'user', content: 'Q' }] },
      transport,
    );
    await expect(failure).rejects.toMatchObject({ message: `Anthropic API 401: ${'e'.repeat(2000)}`, status: 401 });
  });

  it('goes through the shell for the provider inside the shell, and through the page elsewhere', async () => {
    const inShell = fakeTransport(okStream, true);
    await sendAnthropicMessages({ apiKey: 'k', system: 'S', messages: [{ role: 'user', content: 'Q' }] }, inShell.transport);
    expect(inShell.calls.map((call) => call.via)).toEqual(['shell']);

    const send = createProviderFetch(inShell.transport);
    await send('http://127.0.0.1:9/other', {});
    expect(inShell.calls.map((call) => call.via)).toEqual(['shell', 'page']);
  });

  it('fails inside the shell without its HTTP service, naming the origin', async () => {
    const { transport } = fakeTransport(okStream, true);
    const send = createProviderFetch({ ...transport, loadShellHttpFetch: () => Promise.resolve(undefined) });
    await expect(send(`${origin}/v1/messages`, {})).rejects.toThrow(shellPluginUnavailableText(origin));
    // Marked as a developer's text: the chat shows its generic failure instead.
    await expect(send(`${origin}/v1/messages`, {})).rejects.toMatchObject({ technical: true });
    expect(shellPluginUnavailableText(origin)).toMatch(
      /^Orvantelix AI: .*HTTP plugin is not available.*https:\/\/api\.anthropic\.com/,
    );
  });
});

describe('the provider origin', () => {
  it.each([
    [undefined, undefined, 'https://api.anthropic.com'],
    [undefined, ' https://proxy.example/ ', 'https://proxy.example'],
    // A local run's pages are built for its stand-in; plain http elsewhere would carry the key in clear.
    [undefined, 'http://127.0.0.1:43981', 'http://127.0.0.1:43981'],
    [undefined, 'http://proxy.example', 'https://api.anthropic.com'],
    [undefined, 'ftp://proxy.example', 'https://api.anthropic.com'],
    ['http://127.0.0.1:5123/', 'https://api.anthropic.com', 'http://127.0.0.1:5123'],
    ['http://localhost:5123', undefined, 'http://localhost:5123'],
    ['http://evil.example:80', undefined, 'https://api.anthropic.com'],
    ['https://127.0.0.1:5123', undefined, 'https://api.anthropic.com'],
    ['not a url', undefined, 'https://api.anthropic.com'],
    [42, undefined, 'https://api.anthropic.com'],
  ])('host %j with build setting %j gives %s', (host, built, expected) => {
    expect(resolveProviderOrigin(host, built)).toBe(expected);
  });
});

describe('the event stream', () => {
  const events = [
    { type: 'message_start', message: { usage: { input_tokens: 12, output_tokens: 1 } } },
    thinkingDelta('Let me '),
    thinkingDelta('think.'),
    { type: 'content_block_delta', delta: { type: 'signature_delta', signature: ' sig ' } },
    textDelta('Hé'),
    textDelta('llo'),
    { type: 'message_delta', usage: { output_tokens: 30, cache_read_input_tokens: 5 } },
    stop,
  ];
  const expected = {
    text: 'Héllo',
    thinking: 'Let me think.',
    assistantContentBlocks: [
      { type: 'thinking', thinking: 'Let me think.', signature: 'sig' },
      { type: 'text', text: 'Héllo' },
    ],
    usage: { input_tokens: 12, output_tokens: 30 },
  };

  function chunksOf(text: string, size: number): Uint8Array[] {
    const bytes = new TextEncoder().encode(text);
    const chunks: Uint8Array[] = [];
    for (let at = 0; at < bytes.length; at += size) chunks.push(bytes.slice(at, at + size));
    return chunks;
  }

  it.each([
    ['whole', '\n', 100000],
    ['one byte at a time (events and characters split)', '\n', 1],
    ['in chunks of 7 bytes', '\n', 7],
    ['with CR LF framing, one byte at a time', '\r\n', 1],
    ['with CR framing', '\r', 5],
  ])('reads an answer %s', async (_name, lineEnd, size) => {
    const texts: string[] = [];
    const thoughts: string[] = [];
    const reply = await readSseStream(streamOf(chunksOf(sse(events, lineEnd), size)), {
      onTextDelta: (text) => texts.push(text),
      onThinkingDelta: (thinking) => thoughts.push(thinking),
    });
    expect(reply).toEqual(expected);
    expect(texts).toEqual(['Hé', 'Héllo']);
    expect(thoughts).toEqual(['Let me ', 'Let me think.']);
  });

  it('reads the whole text form with either framing', () => {
    expect(parseSseText(sse(events))).toEqual(expected);
    expect(parseSseText(sse(events, '\r\n'))).toEqual(expected);
  });

  it('applies the last event of a stream without a final blank line', async () => {
    const text = `${sse([textDelta('a')])}data: ${JSON.stringify(stop)}`;
    await expect(readSseStream(streamOf([text]))).resolves.toMatchObject({ text: 'a' });
  });

  it('fails when the stream ends without message_stop, after passing on what came', async () => {
    const seen: string[] = [];
    await expect(readSseStream(streamOf([sse([textDelta('part')])]), { onTextDelta: (t) => seen.push(t) })).rejects.toThrow(
      streamEndedEarlyText,
    );
    expect(seen).toEqual(['part']);
    expect(() => parseSseText(sse([textDelta('part')]))).toThrow(streamEndedEarlyText);
  });

  it('fails on an error event with its message, or the error as JSON', async () => {
    const overloaded = { type: 'error', error: { type: 'overloaded_error', message: 'Overloaded' } };
    await expect(readSseStream(streamOf([sse([textDelta('a'), overloaded, stop])]))).rejects.toThrow(
      'Anthropic stream error: Overloaded',
    );
    expect(() => parseSseText(sse([{ type: 'error', error: { type: 'x' } }, stop]))).toThrow(
      'Anthropic stream error: {"type":"x"}',
    );
  });

  it.each([
    ['terminated', new TypeError('terminated')],
    ['a reset', new Error('connection reset by peer')],
  ])('a transport that breaks off (%s) after the answer began ends as an incomplete reply', async (_n, failure) => {
    const encoder = new TextEncoder();
    let sent = false;
    const body = new ReadableStream<Uint8Array>({
      pull(controller) {
        if (sent) {
          controller.error(failure);
          return;
        }
        sent = true;
        controller.enqueue(encoder.encode(sse([textDelta('Half')])));
      },
    });
    const seen: string[] = [];
    await expect(readSseStream(body, { onTextDelta: (t) => seen.push(t) })).rejects.toThrow(streamEndedEarlyText);
    expect(seen).toEqual(['Half']);
  });

  it('releases the reader when an event fails', async () => {
    const body = streamOf([sse([{ type: 'error', error: { message: 'boom' } }])]);
    await expect(readSseStream(body)).rejects.toThrow('boom');
    expect(body.locked).toBe(false);
  });

  describe('one event', () => {
    it('joins several data lines without a separator and ignores other lines', () => {
      const state = newStreamState();
      const half = JSON.stringify(textDelta('xy'));
      applySseEvent(
        state,
        `event: content_block_delta\nid: 3\n: note\ndata: ${half.slice(0, 10)}\r\ndata:${half.slice(10)}`,
      );
      expect(state.text).toBe('xy');
    });

    it.each(['data: [DONE]', 'data: ', 'data: {not json', '', 'data: 17', 'data: {"type":"ping"}'])(
      'leaves the state alone for %j',
      (event) => {
        const state = newStreamState();
        applySseEvent(state, event);
        expect(state).toEqual(newStreamState());
      },
    );

    it('takes usage by its rules', () => {
      const state = newStreamState();
      applySseEvent(state, `data: ${JSON.stringify({ type: 'message_start', message: { usage: { input_tokens: 9 } } })}`);
      applySseEvent(state, `data: ${JSON.stringify({ type: 'message_start', message: { usage: { input_tokens: 0 } } })}`);
      expect(state.usage).toEqual({ input_tokens: 0, output_tokens: 0 });
      applySseEvent(
        state,
        `data: ${JSON.stringify({ type: 'message_delta', usage: { input_tokens: 4.9, output_tokens: '7' } })}`,
      );
      applySseEvent(
        state,
        `data: ${JSON.stringify({ type: 'message_delta', usage: { input_tokens: 0, output_tokens: -3 } })}`,
      );
      expect(state.usage).toEqual({ input_tokens: 4, output_tokens: 7 });
    });
  });

  it.each([
    [[{ type: 'content_block_delta', delta: { type: 'signature_delta', signature: 'S' } }, textDelta('t'), stop], 2],
    [[stop], 0],
  ])('builds %#: a thinking block for a lone signature, no blocks for nothing', (list, blocks) => {
    const reply = parseSseText(sse(list));
    expect(reply.assistantContentBlocks).toHaveLength(blocks);
    if (blocks === 2) expect(reply.assistantContentBlocks[0]).toEqual({ type: 'thinking', thinking: '', signature: 'S' });
  });

  it('calls the callbacks synchronously per delta, before the stream ends', async () => {
    let release: (() => void) | undefined;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const encoder = new TextEncoder();
    const body = new ReadableStream<Uint8Array>({
      async start(controller) {
        controller.enqueue(encoder.encode(sse([textDelta('first')])));
        await gate;
        controller.enqueue(encoder.encode(sse([stop])));
        controller.close();
      },
    });
    const onTextDelta = vi.fn();
    const reading = readSseStream(body, { onTextDelta });
    await vi.waitFor(() => expect(onTextDelta).toHaveBeenCalledWith('first'));
    release?.();
    await expect(reading).resolves.toMatchObject({ text: 'first' });
  });
});

describe('an answer past the reply cap', () => {
  const cap = 64 * 1024;
  /** A stream that never ends by itself: each pull delivers one more piece; counts what it delivered. */
  function endless(piece: () => string) {
    const encoder = new TextEncoder();
    const seen = { bytes: 0, cancelled: false };
    const body = new ReadableStream<Uint8Array>({
      pull(controller) {
        const bytes = encoder.encode(piece());
        seen.bytes += bytes.length;
        controller.enqueue(bytes);
      },
      cancel() {
        seen.cancelled = true;
      },
    });
    return { body, seen };
  }

  it.each<[string, () => string]>([
    ['many text deltas', () => sse([textDelta('x'.repeat(4096))])],
    ['reasoning and text together', () => sse([thinkingDelta('t'.repeat(2048)), textDelta('r'.repeat(2048))])],
    [
      'one event that never ends',
      () => 'data: {"type":"content_block_delta","delta":{"type":"text_delta","text":"' + 'y'.repeat(4096),
    ],
  ])('%s: reading stops near the cap and keeps what came before it', async (_n, piece) => {
    const { body, seen } = endless(piece);
    const reply = await readSseStream(body, {}, undefined, cap);
    expect(reply.tooLarge).toBe(true);
    expect(reply.text.length + reply.thinking.length).toBeLessThanOrEqual(cap);
    expect(seen.cancelled).toBe(true);
    expect(seen.bytes).toBeLessThan(cap + 16 * 1024);
  });

  it('the whole text form is cut at the cap as well', () => {
    const reply = parseSseText(sse([textDelta('a'.repeat(100)), textDelta('b'.repeat(100)), stop]), {}, 150);
    expect(reply).toMatchObject({ tooLarge: true, text: 'a'.repeat(100) + 'b'.repeat(50) });
  });

  it('an answer within the cap is read whole and not marked', async () => {
    const reply = await readSseStream(streamOf([sse([textDelta('a'.repeat(100)), stop])]), {}, undefined, 100);
    expect(reply.tooLarge).toBeUndefined();
    expect(reply.text).toHaveLength(100);
  });
});

describe('the key in logs and failure texts', () => {
  const key = 'sk-ant-secret-key-1234';
  const request = { apiKey: key, system: 'S', messages: [{ role: 'user', content: 'Q' }] };

  it('is held while the request runs: client-log posts made meanwhile are scrubbed of it', async () => {
    const posted: string[] = [];
    vi.stubGlobal('fetch', (_url: string, init?: RequestInit) => {
      posted.push(String(init?.body));
      return Promise.resolve(new Response('{}', { status: 200 }));
    });
    try {
      const { transport } = fakeTransport(() => {
        void logRemoteError(`provider call with ${key}`, 'Assistant');
        void logRemoteError(JSON.stringify({ note: `sent ${key}`, headers: { 'x-api-key': key } }), 'Assistant');
        return okStream();
      });
      await expect(sendAnthropicMessages(request, transport)).resolves.toMatchObject({ text: 'Hi' });
      await vi.waitFor(() => expect(posted).toHaveLength(2));
      for (const body of posted) {
        expect(body).not.toContain(key);
        expect(body).toContain('[REDACTED]');
      }
      // Held only for the request.
      expect(scrubText(key)).toBe(key);
    } finally {
      vi.unstubAllGlobals();
      vi.restoreAllMocks();
    }
  });

  it.each([
    ['a refusal quoting the key', () => new Response(`{"message":"invalid x-api-key: ${key}"}`, { status: 401 }), 401],
    [
      'an error event quoting the key',
      () => new Response(sse([{ type: 'error', error: { message: `Overloaded: ${key}` } }]), { status: 200 }),
      undefined,
    ],
    [
      'a transport error quoting the key',
      () => {
        throw new TypeError(`header x-api-key: ${key} refused`);
      },
      undefined,
    ],
  ])('is not in the failure text of %s', async (_, response, status) => {
    const { transport } = fakeTransport(response);
    const failure = await sendAnthropicMessages(request, transport).then(
      () => undefined,
      (error: unknown) => error as Error & { status?: number },
    );
    expect(failure?.message).toContain('[REDACTED]');
    expect(failure?.message).not.toContain(key);
    expect(failure?.status).toBe(status);
  });
});

describe('a stream that goes silent', () => {
  /** A response that sends one reply delta and then nothing; the transport records the request's signal. */
  function silentAfterFirst() {
    const signals: (AbortSignal | undefined)[] = [];
    const encoder = new TextEncoder();
    const transport: ProviderTransport = {
      loadShellHttpFetch: () => Promise.resolve(undefined),
      inShell: () => false,
      pageFetch: (_url, init) => {
        signals.push(init?.signal ?? undefined);
        const body = new ReadableStream<Uint8Array>({
          start(controller) {
            controller.enqueue(encoder.encode(sse([textDelta('Hal')])));
          },
        });
        return Promise.resolve(new Response(body, { status: 200 }));
      },
      origin: () => origin,
    };
    return { transport, signals };
  }
  const request = { apiKey: 'k', system: 's', messages: [{ role: 'user', content: 'hi' }] };

  it('fails with the no-data text and aborts the request, after the text so far reached the callback', async () => {
    const { transport, signals } = silentAfterFirst();
    const seen: string[] = [];
    const sent = sendAnthropicMessages({ ...request, stallTimeoutMs: 1000, onTextDelta: (t) => seen.push(t) }, transport);
    await expect(sent).rejects.toThrow('Anthropic stream error: no data received for 1 s.');
    expect(seen).toEqual(['Hal']);
    expect(signals[0]?.aborted).toBe(true);
  });

  it('names 120 s by default', () => {
    expect(streamStalledText(streamStallTimeoutMs)).toBe('Anthropic stream error: no data received for 120 s.');
  });

  it("aborts on the caller's signal", async () => {
    const { transport, signals } = silentAfterFirst();
    const caller = new AbortController();
    const sent = sendAnthropicMessages({ ...request, signal: caller.signal }, transport);
    await vi.waitFor(() => expect(signals).toHaveLength(1));
    caller.abort(new Error('stopped by the user'));
    await expect(sent).rejects.toThrow();
    expect(signals[0]?.aborted).toBe(true);
  });
});
