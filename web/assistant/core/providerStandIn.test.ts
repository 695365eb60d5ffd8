// @vitest-environment node
// The provider client against the running AI-provider stand-in, through the page's fetch.

import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { standInKey, startAiProviderSubstitute, type AiProviderSubstitute } from '../../../substitutes/ai-provider/launch';
import { type IdeFolder, type IdeTab } from '../../workspace';
import type { ChatMessage } from '../chat/chatStore';
import { joinMentionContext, buildMentionContext, extractMentions } from './mentions';
import {
  sendAnthropicMessages,
  streamEndedEarlyText,
  type ProviderTransport,
  type SendAnthropicOptions,
} from './providerClient';
import { parseAssistantReply } from './replyProtocol';
import { agentContinuationText } from './systemPrompt';
import { buildApiMessages, buildWorkspaceContext } from './workspaceContext';

let ai: AiProviderSubstitute;

beforeAll(async () => {
  ai = await startAiProviderSubstitute();
}, 30_000);
afterAll(async () => {
  await ai?.stop();
});
beforeEach(async () => {
  await ai.reset();
});

function transport(): ProviderTransport {
  return {
    loadShellHttpFetch: () => Promise.resolve(undefined),
    inShell: () => false,
    pageFetch: (url, init) => fetch(url, init),
    origin: () => ai.url,
  };
}

function send(options: Partial<SendAnthropicOptions> = {}) {
  return sendAnthropicMessages(
    {
      apiKey: standInKey,
      system: 'CORE\n\nYou are Orvantelix’s **in-IDE coding assistant (Chat mode)**.',
      messages: [{ role: 'user', content: 'Hello' }],
      ...options,
    },
    transport(),
  );
}

describe('against the AI-provider stand-in', () => {
  it('streams a scripted answer with reasoning, signature and usage, CR LF framing included', async () => {
    for (const crlf of [false, true]) {
      await ai.script({
        reply: 'Done.',
        thinking: 'Plan it.',
        action: null,
        chunk_size: 3,
        crlf,
        usage: { output_tokens: 77 },
      });
      const reply = await send({ model: 'claude-opus-4-1-20250805', thinkingEnabled: true });
      expect(reply.thinking).toBe('Plan it.');
      expect(reply.text).toBe('Done.\n\n```json\n{"reply": "Done.", "action": null}\n```');
      expect(reply.assistantContentBlocks[0]).toEqual({ type: 'thinking', thinking: 'Plan it.', signature: 'sig-stand-in' });
      expect(reply.usage).toEqual({ input_tokens: 25, output_tokens: 77 });
    }
    const [request] = await ai.requests();
    expect(request?.key).toBe(true);
    expect(JSON.stringify(request)).not.toContain(standInKey);
    expect(request?.body?.thinking).toEqual({ type: 'enabled', budget_tokens: 10000, display: 'summarized' });
  });

  it('passes the deltas on in order before the stream ends', async () => {
    await ai.script({ reply: 'abcdefgh', chunk_size: 2, hold: true });
    const seen: string[] = [];
    const reading = send({ onTextDelta: (text) => seen.push(text) });
    await vi.waitFor(() => expect(seen).toEqual(['ab']), { timeout: 10_000 });
    await ai.release();
    await expect(reading).resolves.toMatchObject({ text: 'abcdefgh' });
    expect(seen).toEqual(['ab', 'abcd', 'abcdef', 'abcdefgh']);
  });

  it('answers each mode with its default', async () => {
    expect((await send()).text).toContain('Stand-in chat answer.');
    expect((await send({ system: 'CORE\n\nAgent' })).text).toContain('"fileName": "utils/stand_in.py"');
  });

  it.each([
    ['401', /^Anthropic API 401: .*invalid x-api-key/, 401],
    ['400', /^Anthropic API 400: .*budget_tokens/, 400],
    ['429', /^Anthropic API 429: .*rate limit/, 429],
    ['529', /^Anthropic API 529: .*Overloaded/, 529],
    ['error_event', /^Anthropic stream error: Overloaded$/, undefined],
    ['no_stop', new RegExp(`^${streamEndedEarlyText}$`), undefined],
  ] as const)('fails on %s with its text', async (fail, text, status) => {
    await ai.knob({ fail });
    const failure = await send().catch((error: unknown) => error as { message: string; status?: number });
    expect(failure).toBeInstanceOf(Error);
    expect((failure as { message: string }).message).toMatch(text);
    expect((failure as { status?: number }).status).toBe(status);
  });

  it('fails with the transport error on a cut connection, and waits for a slow first byte', async () => {
    await ai.knob({ fail: 'cut' });
    await expect(send()).rejects.toThrow();
    await ai.knob({ fail: 'slow_first_byte', first_byte_ms: 500 });
    await expect(send()).resolves.toMatchObject({ text: expect.stringContaining('Stand-in chat answer.') as string });
  });

  it('refuses what the provider refuses: a wrong key, a budget not below max_tokens', async () => {
    await expect(send({ apiKey: 'sk-wrong' })).rejects.toMatchObject({ status: 401 });
    await expect(send({ model: 'claude-opus-4-1', maxTokens: 1500, thinkingEnabled: true })).rejects.toMatchObject({
      status: 400,
    });
  });

  // The default agent answer reads the request as the assistant builds it: the file written with @, else the
  // active tab, gets a note line at its end; without one a module is created; the agent's follow-up turn gets a
  // text-only answer, so that Accept does not repeat the change.
  describe('the default agent answer', () => {
    const note = '# Changed by the AI-provider stand-in.\n';
    const folders: IdeFolder[] = [{ id: 'f1', name: 'utils', parentId: null }];
    const tab = (tabId: string, title: string, content: string, folderId: string | null = null): IdeTab => ({
      tabId,
      title,
      content,
      folderId,
    });
    const main = tab('t1', 'main.py', 'def run():\n    return 1\n');
    const helper = tab('t2', 'helper.py', 'VALUE = 2\n\n---\n\nX = 3', 'f1');

    async function agentAnswer(
      request: string,
      { activeTab, tabs, continuation = false }: { activeTab: IdeTab | null; tabs: IdeTab[]; continuation?: boolean },
    ) {
      const workspace = buildWorkspaceContext({ workspaceRootPath: '/work/space', activeTab, tabs, folders });
      const context = joinMentionContext(workspace, buildMentionContext(extractMentions(request), tabs, folders));
      const conversation: ChatMessage[] = [{ id: 'u1', role: 'user', content: request }];
      if (continuation) conversation.push({ id: 'a1', role: 'assistant', content: 'Added a note line.' });
      const messages = buildApiMessages(conversation, context, {
        assistantMode: 'agent',
        continuationUserText: continuation ? agentContinuationText : '',
      });
      return parseAssistantReply((await send({ system: 'CORE\n\nAgent', messages })).text);
    }

    it.each([
      [
        'the active tab, other files present',
        'Tidy this',
        main,
        [main, helper],
        { type: 'edit_active', content: main.content + note },
      ],
      ['the active tab alone', 'Tidy this', main, [main], { type: 'edit_active', content: main.content + note }],
      [
        'the active tab without a final line feed',
        'Tidy this',
        tab('t3', 'bare.py', 'x = 1'),
        [tab('t3', 'bare.py', 'x = 1')],
        { type: 'edit_active', content: 'x = 1\n' + note },
      ],
      [
        'a file written with @ rather than the active tab',
        'Tidy @utils/helper.py please',
        main,
        [main, helper],
        { type: 'edit_file', fileName: 'utils/helper.py', content: helper.content + '\n' + note },
      ],
      [
        'the active tab when the @ file is not in the workspace',
        'Tidy @nowhere.py',
        main,
        [main],
        { type: 'edit_active', content: main.content + note },
      ],
      [
        'a new module without any file',
        'Add a helper module',
        null,
        [],
        { type: 'create', fileName: 'utils/stand_in.py', content: 'VALUE = 1\n' },
      ],
      [
        'a new module rather than an active tab whose text arrived cut',
        'Tidy this',
        tab('t4', 'long.py', 'x = 1\n'.repeat(5000)),
        [tab('t4', 'long.py', 'x = 1\n'.repeat(5000))],
        { type: 'create', fileName: 'utils/stand_in.py', content: 'VALUE = 1\n' },
      ],
    ] as const)('changes %s', async (_case, request, activeTab, tabs, action) => {
      const answer = await agentAnswer(request, { activeTab, tabs: [...tabs] });
      expect(answer.actions).toEqual([action]);
    });

    it('answers the follow-up turn with text only', async () => {
      const answer = await agentAnswer('Tidy this', { activeTab: main, tabs: [main, helper], continuation: true });
      expect(answer.actions).toEqual([]);
      expect(answer.reply).toBe('Nothing more to change; the request is done.');
    });
  });
});
