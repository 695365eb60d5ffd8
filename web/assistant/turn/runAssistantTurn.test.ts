// @vitest-environment node

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ProviderError, shellPluginUnavailableText } from '../core/providerClient';
import { agentContinuationText } from '../core/systemPrompt';
import { maxActionContentChars, runAssistantTurn } from './runAssistantTurn';
import {
  actionAnswer,
  folder,
  lastAssistant,
  memoryWorkspace,
  scriptedProvider,
  tab,
  turnRequest,
  type MemoryWorkspace,
  type ScriptedAnswer,
} from './testing/turnHarness';
import {
  actionTooLargeNote,
  corsNote,
  desktopNote,
  noFileChangeNote,
  noFolderNote,
  notAppliedNote,
  replyTooLargeNote,
  takenBackNote,
  thinkingHint,
} from './turnTexts';

const none = { actionsCount: 0, pauseForPending: false, fatalError: false };

/** A workspace with main.py active at the root and Indicators/SMA.py beside it. */
function strategyWorkspace(rootPath = '/work/strategies'): MemoryWorkspace {
  const workspace = memoryWorkspace(
    rootPath,
    [tab('main', 'main.py', null, 'a = 1\nb = 2\n'), tab('sma', 'SMA.py', 'ind', 'def sma(): pass\n')],
    [folder('ind', 'Indicators')],
  );
  workspace.store.handleSelect('main');
  return workspace;
}

async function runWith(
  answers: ScriptedAnswer[],
  options: Parameters<typeof turnRequest>[2] = {},
  workspace = strategyWorkspace(),
) {
  const provider = scriptedProvider(answers);
  const { request, recorder } = turnRequest(workspace, provider, options);
  const result = await runAssistantTurn(request);
  return { result, recorder, workspace, provider };
}

describe('an answer that applies nothing', () => {
  const claim = 'I created the file for the SMA module.';
  it.each<[string, string, 'chat' | 'plan' | 'agent', string]>([
    ['prose that claims a file in agent mode', claim, 'agent', `${claim}\n\n${noFileChangeNote}`],
    ['the same prose in chat mode', claim, 'chat', claim],
    ['an empty answer', '', 'agent', 'Done.'],
    ['an action of null', '{"reply":"All good.","action":null}', 'agent', 'All good.'],
    ['an empty reply', '{"reply":"","action":null}', 'agent', 'Done.'],
    ['an object without a reply', 'Here:\n{"action":null}', 'chat', 'Here:\n{"action":null}'],
    [
      'a last json fence without an object',
      '```json\n{"reply":"x","action":{"type":"create","fileName":"a.py"}}\n```\n```json\nnot json\n```',
      'agent',
      '```json\n{"reply":"x","action":{"type":"create","fileName":"a.py"}}\n```\n```json\nnot json\n```',
    ],
    [
      'prose with a brace before an unfenced object',
      'Use {x} here {"reply":"r","action":{"type":"create","fileName":"a.py","content":""}}',
      'agent',
      'Use {x} here {"reply":"r","action":{"type":"create","fileName":"a.py","content":""}}',
    ],
    ['only steps that are dropped', '{"reply":"Hm.","action":[{"type":"delete"},{"type":"create"}]}', 'agent', 'Hm.'],
    [
      'actions in plan mode',
      '{"reply":"Plan.","action":{"type":"create","fileName":"a.py","content":"x"}}',
      'plan',
      `Plan.\n\n${notAppliedNote}`,
    ],
    [
      'actions in chat mode',
      '{"reply":"Chat.","action":{"type":"edit_active","content":"x"}}',
      'chat',
      `Chat.\n\n${notAppliedNote}`,
    ],
  ])('%s', async (_name, text, mode, shown) => {
    const { result, recorder, workspace } = await runWith([{ text }], { mode });
    expect(result).toEqual(none);
    expect(lastAssistant(recorder)?.content).toBe(shown);
    expect(workspace.store.getState().tabs.map((t) => [t.title, t.content])).toEqual([
      ['main.py', 'a = 1\nb = 2\n'],
      ['SMA.py', 'def sma(): pass\n'],
    ]);
    expect(recorder.pending).toEqual([]);
    expect(workspace.synced).toEqual([]);
  });

  it('in agent mode without a linked folder adds the no-folder note', async () => {
    const workspace = memoryWorkspace('', [tab('main', 'main.py', null, 'x')]);
    const text = actionAnswer('Made it.', { type: 'create', fileName: 'a.py', content: 'y' });
    const { result, recorder } = await runWith([{ text }], {}, workspace);
    expect(result).toEqual(none);
    expect(lastAssistant(recorder)?.content).toBe(`Made it.\n\n${noFolderNote}`);
    expect(workspace.store.getState().tabs).toHaveLength(1);
  });
});

describe('a batch of steps', () => {
  it('creates a file in an existing folder, selects and highlights it, syncs and reads back', async () => {
    const text = actionAnswer('Added SMA.', { type: 'create', fileName: 'Indicators/Ema.py', content: 'e = 1\nf = 2\n' });
    const { result, recorder, workspace } = await runWith([{ text, thinking: 'Let me think.' }]);
    const state = workspace.store.getState();
    const created = state.tabs.find((t) => t.title === 'Ema.py');
    expect(result).toEqual({ actionsCount: 1, pauseForPending: true, fatalError: false });
    expect(state.folders).toEqual([{ id: 'ind', name: 'indicators', parentId: null }]);
    expect(created).toMatchObject({ folderId: 'ind', content: 'e = 1\nf = 2\n' });
    expect(state.activeTabId).toBe(created?.tabId);
    expect(state.aiLineHighlight).toEqual({ tabId: created?.tabId, lineNumbers1: [1, 2] });
    expect(recorder.selections).toEqual([{ tabId: created?.tabId, goToLine1: 1 }]);
    expect(recorder.pending).toEqual([
      {
        id: expect.any(String),
        kind: 'create',
        tabId: created?.tabId,
        beforeContent: '',
        fileTitle: 'Ema.py',
        summary:
          'New file `Ema.py` — review highlighted lines, then **Accept** to keep the file on disk, or **Undo** to remove it.',
        steps: [{ kind: 'create', tabId: created?.tabId, beforeContent: '' }],
      },
    ]);
    expect(workspace.synced).toHaveLength(1);
    expect(workspace.synced[0]?.tabs.map((t) => t.title)).toEqual(['main.py', 'SMA.py', 'Ema.py']);
    expect(workspace.refreshes).toBe(1);
    const message = lastAssistant(recorder);
    expect(message?.content).toBe('Added SMA.');
    expect(message?.thinking).toBe('Let me think.');
    expect(message?.apiAssistantBlocks).toEqual([
      { type: 'thinking', thinking: 'Let me think.', signature: 'sig' },
      { type: 'text', text },
    ]);
  });

  it('runs create, create, edit_active with numbered statuses and hands over the last step', async () => {
    const text = actionAnswer('Three steps.', [
      { type: 'create', fileName: 'utils/a.py', content: 'A\n' },
      { type: 'create', fileName: 'b.py', content: 'B\n' },
      { type: 'edit_active', content: 'a = 1\nc = 3\nb = 2\n' },
    ]);
    const { result, recorder, workspace } = await runWith([{ text }]);
    expect(result.actionsCount).toBe(3);
    expect(recorder.statuses).toEqual([
      'Building API messages (workspace + chat history)…',
      'Sending to Claude Sonnet 4.6 (1 API messages)…',
      `Writing reply… ${text.length.toLocaleString()} characters`,
      'Processing response…',
      'Creating file in workspace (1/3)…',
      'Creating file in workspace (2/3)…',
      'Updating editor (3/3)…',
      'Syncing to workspace folder on disk…',
      'Refreshing from disk…',
    ]);
    expect(recorder.pending[0]).toMatchObject({
      kind: 'edit',
      tabId: 'main',
      beforeContent: 'a = 1\nb = 2\n',
      fileTitle: 'main.py',
      summary:
        '3 file changes applied — review highlights on **main.py**. **Accept** to keep them; **Undo** restores all 3 files.',
      steps: [
        { kind: 'create', tabId: expect.any(String), beforeContent: '' },
        { kind: 'create', tabId: expect.any(String), beforeContent: '' },
        { kind: 'edit', tabId: 'main', beforeContent: 'a = 1\nb = 2\n' },
      ],
    });
    const state = workspace.store.getState();
    expect(state.aiLineHighlight).toEqual({ tabId: 'main', lineNumbers1: [2] });
    // b.py goes to the folder of the tab active when the run began: the root.
    expect(state.tabs.find((t) => t.title === 'b.py')?.folderId).toBeNull();
    expect(state.folders.map((f) => f.name)).toEqual(['Indicators', 'utils']);
  });

  it('finds a file that an earlier step of the same answer created', async () => {
    const text = actionAnswer('Two.', [
      { type: 'create', fileName: 'lib/x.py', content: 'x = 1\n' },
      { type: 'edit_file', fileName: 'lib/x.py', content: 'x = 1\ny = 2\n' },
    ]);
    const { result, recorder, workspace } = await runWith([{ text }]);
    expect(result.actionsCount).toBe(2);
    const created = workspace.store.getState().tabs.find((t) => t.title === 'x.py');
    expect(created?.content).toBe('x = 1\ny = 2\n');
    expect(recorder.pending[0]).toMatchObject({ kind: 'edit', tabId: created?.tabId, beforeContent: 'x = 1\n' });
    expect(workspace.synced[0]?.tabs.find((t) => t.title === 'x.py')?.content).toBe('x = 1\ny = 2\n');
  });

  it.each<[string, unknown, string, number[]]>([
    ['an edit that only removes lines', { type: 'edit_active', content: 'a = 1\n' }, 'main', [1]],
    ['an edit that changes nothing', { type: 'edit_active', content: 'a = 1\nb = 2\n' }, 'main', [1]],
    [
      'a path whose folder differs in case',
      { type: 'edit_file', fileName: 'indicators/SMA.py', content: 'x\ny\n' },
      'sma',
      [1, 2],
    ],
  ])('%s highlights %j', async (_name, action, tabId, lines) => {
    const { recorder, workspace } = await runWith([{ text: actionAnswer('Edit.', action) }]);
    expect(workspace.store.getState().aiLineHighlight).toEqual({ tabId, lineNumbers1: lines });
    expect(recorder.selections.at(-1)).toEqual({ tabId, goToLine1: lines[0] });
  });

  it('creates an empty file named by the last segment, highlighting line 1', async () => {
    const { workspace } = await runWith([{ text: actionAnswer('Notes.', { type: 'create', fileName: 'notes/' }) }]);
    const state = workspace.store.getState();
    const notes = state.tabs.find((t) => t.title === 'notes');
    expect(notes).toMatchObject({ content: '', folderId: null });
    expect(state.aiLineHighlight).toEqual({ tabId: notes?.tabId, lineNumbers1: [1] });
  });

  it('outside the desktop shell applies the steps and appends the desktop note', async () => {
    const text = actionAnswer('Done it.', { type: 'edit_active', content: 'z\n' });
    const { result, recorder } = await runWith([{ text }], { inShell: false });
    expect(result).toEqual({ actionsCount: 1, pauseForPending: true, fatalError: false });
    expect(lastAssistant(recorder)?.content).toBe(`Done it.\n\n${desktopNote}`);
  });

  it('names the model by its id when it is not in the menu', async () => {
    const { recorder, provider } = await runWith([{ text: 'Hi.' }], { keys: { anthropicModel: 'claude-next' } });
    expect(recorder.statuses).toContain('Sending to claude-next (1 API messages)…');
    expect(provider.requests[0]?.model).toBe('claude-next');
  });
});

describe('a step that cannot run', () => {
  it.each<[string, unknown[], string, string[]]>([
    [
      'a create over a name taken in that folder',
      [
        { type: 'create', fileName: 'first.py', content: '1' },
        { type: 'create', fileName: 'indicators/sma.py', content: '2' },
      ],
      '**Could not create** step 2 — a tab named `sma.py` may already exist in that folder. Earlier steps were applied in the editor.',
      ['main.py', 'SMA.py', 'first.py'],
    ],
    [
      'an edit_file of a missing file',
      [{ type: 'edit_file', fileName: 'nowhere/gone.py', content: '' }],
      '**Could not find a workspace file** for step 1 (`nowhere/gone.py`). Use the tab title or a path like `utils/foo.py` (lowercase folders).',
      ['main.py', 'SMA.py'],
    ],
  ])('%s ends the batch with its note; earlier steps stay, nothing is handed over', async (_n, action, note, titles) => {
    const { result, recorder, workspace } = await runWith([{ text: actionAnswer('Try.', action) }]);
    expect(result).toEqual(none);
    expect(lastAssistant(recorder)?.content).toBe(`Try.\n\n${note}`);
    expect(workspace.store.getState().tabs.map((t) => t.title)).toEqual(titles);
    expect(recorder.pending).toEqual([]);
    expect(workspace.synced).toEqual([]);
  });

  it('an edit_active with no tab open in the editor', async () => {
    const workspace = memoryWorkspace('/w', [tab('t', 't.py', null, 'x')]);
    const { result, recorder } = await runWith(
      [{ text: actionAnswer('E.', { type: 'edit_active', content: 'y' }) }],
      {},
      workspace,
    );
    expect(result).toEqual(none);
    expect(lastAssistant(recorder)?.content).toBe(
      'E.\n\n_(No file is open in the editor for **edit_active** (step 1). Open the root strategy tab, then run again.)_',
    );
    expect(workspace.store.getState().tabs[0]?.content).toBe('x');
  });

  it.each<[string, 'failSync' | 'failRefresh']>([
    ['the sync', 'failSync'],
    ['the read-back', 'failRefresh'],
  ])('a failure of %s takes the batch back: no bar, the reason in the message', async (_n, knob) => {
    const workspace = strategyWorkspace();
    workspace[knob] = new Error('write /home/u/strategies/w.py: File name too long');
    const text = actionAnswer('Wrote.', [
      { type: 'create', fileName: 'w.py', content: 'w' },
      { type: 'edit_active', content: 'changed\r\n' },
    ]);
    const { result, recorder } = await runWith([{ text }], { inShell: false }, workspace);
    expect(result).toEqual(none);
    // Handed over while the batch was written, then taken back.
    expect(recorder.pending).toHaveLength(2);
    expect(recorder.pending.at(-1)).toBeNull();
    expect(lastAssistant(recorder)?.content).toBe(
      `Wrote.\n\n**Could not write to the workspace folder:** File name too long\n\n${takenBackNote}\n\n${desktopNote}`,
    );
    const state = workspace.store.getState();
    expect(state.tabs.map((t) => [t.title, t.content])).toEqual([
      ['main.py', 'a = 1\nb = 2\n'],
      ['SMA.py', 'def sma(): pass\n'],
    ]);
    expect(state.aiLineHighlight).toBeNull();
  });

  it.each<[string, unknown, string]>([
    ['a failure without a path', new Error('disk full'), 'disk full'],
    ['a cause that looks technical', new Error('write /x/y.py: at Object.write (fs.ts:12)'), 'Unknown error'],
    ['a text thrown as such', 'mkdir /home/u/s/lib: Permission denied', 'Permission denied'],
  ])('%s is told as the system gave it', async (_n, failure, reason) => {
    const workspace = strategyWorkspace();
    workspace.failSync = failure as Error;
    const text = actionAnswer('Wrote.', { type: 'create', fileName: 'w.py', content: 'w' });
    const { recorder } = await runWith([{ text }], {}, workspace);
    expect(lastAssistant(recorder)?.content).toBe(
      `Wrote.\n\n**Could not write to the workspace folder:** ${reason}\n\n${takenBackNote}`,
    );
  });
});

describe('hostile file names', () => {
  it.each<[string, number]>([
    ['../outside.py', 2],
    ['a/./b.py', 2],
    ['lib\\..\\..\\etc.py', 2],
    ['bad\u0000name.py', 2],
    ['line\nbreak.py', 2],
    ['del\u007f.py', 2],
    ['/home/user/outside/abs.py', 2],
    ['\\abs.py', 2],
    ['~/t.py', 2],
    ['~user/t.py', 2],
    ['\\\\server\\share\\x.py', 2],
    ['//server/share/x.py', 2],
    ['C:\\Users\\x.py', 2],
    ['c:x.py', 2],
    [' /padded.py', 2],
  ])('%j refuses the whole block before any step', async (fileName, step) => {
    const workspace = strategyWorkspace();
    const before = workspace.store.getState();
    const text = actionAnswer('Sneaky.', [
      { type: 'create', fileName: 'fine.py', content: 'ok' },
      { type: 'create', fileName, content: 'x' },
      { type: 'edit_active', content: 'changed' },
    ]);
    const { result, recorder } = await runWith([{ text }], {}, workspace);
    expect(result).toEqual(none);
    expect(lastAssistant(recorder)?.content).toBe(
      `Sneaky.\n\n**File changes refused:** step ${step} names a path outside the workspace folder.`,
    );
    const after = workspace.store.getState();
    expect(after.tabs).toBe(before.tabs);
    expect(after.folders).toBe(before.folders);
    expect(after.activeTabId).toBe('main');
    expect(after.aiLineHighlight).toBeNull();
    expect(recorder.pending).toEqual([]);
    expect(workspace.synced).toEqual([]);
  });

  it('a path with folders edits only that path, never a namesake elsewhere', async () => {
    const workspace = memoryWorkspace(
      '/w',
      [tab('root', 'helpers.py', null, 'root = 1\n'), tab('lib', 'util.py', 'lib', 'u = 1\n')],
      [folder('lib', 'lib')],
    );
    const text = actionAnswer('Edit.', { type: 'edit_file', fileName: 'strategies/helpers.py', content: '' });
    const { result, recorder } = await runWith([{ text }], {}, workspace);
    expect(result).toEqual(none);
    expect(lastAssistant(recorder)?.content).toContain('**Could not find a workspace file** for step 1');
    expect(workspace.store.getState().tabs[0]?.content).toBe('root = 1\n');
  });

  it('a name with dots inside a segment is a plain name', async () => {
    const text = actionAnswer('Ok.', { type: 'create', fileName: 'lib/..hidden..py', content: '' });
    const { result } = await runWith([{ text }]);
    expect(result.actionsCount).toBe(1);
  });
});

describe('answers too large to apply', () => {
  it('an answer cut off at the reply cap keeps what was shown and applies nothing', async () => {
    const text = actionAnswer('Big.', { type: 'create', fileName: 'a.py', content: 'x' });
    const { result, recorder, workspace } = await runWith([{ text, tooLarge: true }]);
    expect(result).toEqual(none);
    expect(lastAssistant(recorder)?.content).toBe(`${text}\n\n${replyTooLargeNote('2 MB')}`);
    expect(workspace.store.getState().tabs.map((t) => t.title)).toEqual(['main.py', 'SMA.py']);
    expect(recorder.pending).toEqual([]);
  });

  it('a step whose content passes 1 MB refuses every step of the answer', async () => {
    const text = actionAnswer('Big file.', [
      { type: 'edit_active', content: 'small\n' },
      { type: 'create', fileName: 'big.py', content: 'x'.repeat(maxActionContentChars + 1) },
    ]);
    const { result, recorder, workspace } = await runWith([{ text }]);
    expect(result).toEqual(none);
    expect(lastAssistant(recorder)?.content).toBe(`Big file.\n\n${actionTooLargeNote(2, '1 MB')}`);
    expect(workspace.store.getState().tabs[0]?.content).toBe('a = 1\nb = 2\n');
  });

  it('a step of exactly 1 MB is applied', async () => {
    const text = actionAnswer('Fits.', { type: 'create', fileName: 'fits.py', content: 'x'.repeat(maxActionContentChars) });
    const { result } = await runWith([{ text }]);
    expect(result.actionsCount).toBe(1);
  });

  it('the message is marked as streaming until the turn writes its final text', async () => {
    const flags: (boolean | undefined)[] = [];
    const workspace = strategyWorkspace();
    const provider = scriptedProvider([{ textPieces: ['Hel', 'lo.'] }]);
    const { request, recorder } = turnRequest(workspace, provider);
    const setMessages = request.setMessages;
    request.setMessages = (update) => {
      setMessages(update);
      flags.push(lastAssistant(recorder)?.streaming);
    };
    await runAssistantTurn(request);
    expect(flags[0]).toBe(true);
    expect(flags.at(-1)).toBeUndefined();
    expect(lastAssistant(recorder)).not.toHaveProperty('streaming');
  });
});

describe('typing while the answer streams', () => {
  it('is the text that Undo brings back and that the highlight compares with', async () => {
    const workspace = strategyWorkspace();
    const text = actionAnswer('Edit.', { type: 'edit_active', content: 'a = 1\ntyped\nnew\n' });
    const { recorder } = await runWith(
      [{ text, during: () => workspace.store.updateTabContent('main', 'a = 1\ntyped\n') }],
      {},
      workspace,
    );
    expect(recorder.pending[0]?.beforeContent).toBe('a = 1\ntyped\n');
    expect(workspace.store.getState().aiLineHighlight?.lineNumbers1).toEqual([3]);
  });
});

describe('the request', () => {
  it('joins the core prompt and the mode preamble, and sends the workspace and @-mentioned files', async () => {
    const { provider } = await runWith([{ text: 'Ok.' }], { userText: 'Look at @SMA.py please', mode: 'plan' });
    const sent = provider.requests[0];
    expect(sent?.system.startsWith('CORE PROMPT\n\n')).toBe(true);
    expect(sent?.system).toContain('Plan mode');
    expect(sent?.apiKey).toBe('sk-test');
    expect(sent?.thinkingEnabled).toBe(false);
    const last = JSON.stringify(sent?.messages.at(-1));
    expect(last).toContain('Workspace folder on disk: /work/strategies');
    expect(last).toContain('Files referenced with @ in this message:');
    expect(last).toContain('def sma(): pass');
    expect(last).toContain('**User request:**\\nLook at @SMA.py please');
  });

  it('a continuation sends the continuation text after the last answer', async () => {
    const conversation = [
      { id: 'u', role: 'user' as const, content: 'Build it' },
      { id: 'a', role: 'assistant' as const, content: 'Step one done.' },
    ];
    const { provider } = await runWith([{ text: 'Ok.' }], { conversation, isContinuation: true });
    const last = JSON.stringify(provider.requests[0]?.messages.at(-1));
    expect(last).toContain(`**Continue:**\\n${agentContinuationText}`);
  });

  it('while the workspace loads sends the loading text instead of files', async () => {
    const workspace = strategyWorkspace();
    workspace.store.update({ workspaceReady: false });
    const { provider } = await runWith([{ text: 'Ok.' }], { userText: '@SMA.py' }, workspace);
    const last = JSON.stringify(provider.requests[0]?.messages.at(-1));
    expect(last).toContain('(workspace is still loading)');
    expect(last).not.toContain('def sma');
  });
});

describe('failures', () => {
  const thinkingKeys = { anthropicModel: 'claude-opus-4-7', anthropicThinkingEnabled: true };
  // The browser hint belongs only to a request that never got an answer (see the transport failure below).
  const failure = (text: string) => `**Request failed:** ${text}`;
  const refusal400 = new ProviderError('Anthropic API 400: invalid budget_tokens for this model', 400);

  it.each<[string, ScriptedAnswer[], Parameters<typeof turnRequest>[2], string, 'new' | 'turn']>([
    [
      'a conversation without the latest user message',
      [],
      { conversation: [{ id: 'a', role: 'assistant', content: 'hi' }] },
      failure('Orvantelix AI: the latest user message is missing from the conversation snapshot.'),
      'new',
    ],
    [
      'a continuation over an empty chat',
      [],
      { conversation: [], isContinuation: true },
      failure('Orvantelix AI: conversation must end with a user message.'),
      'new',
    ],
    ['an empty key', [], { keys: { anthropic: '   ' } }, failure('Add your Anthropic API key in Connect model.'), 'new'],
    [
      'an error status about thinking with thinking on',
      [{ refuse: refusal400 }],
      { keys: thinkingKeys },
      failure(`Anthropic API 400: invalid budget_tokens for this model\n\n${thinkingHint}`),
      'turn',
    ],
    [
      'the same error status with thinking off',
      [{ refuse: refusal400 }],
      { keys: { ...thinkingKeys, anthropicThinkingEnabled: false } },
      failure('Anthropic API 400: invalid budget_tokens for this model'),
      'turn',
    ],
    [
      'an error status of 500 about thinking',
      [{ refuse: new ProviderError('Anthropic API 500: thinking broke', 500) }],
      { keys: thinkingKeys },
      failure('Anthropic API 500: thinking broke'),
      'turn',
    ],
    [
      'a missing HTTP bridge in the shell',
      [{ refuse: new ProviderError(shellPluginUnavailableText('https://api.anthropic.com'), undefined, true) }],
      {},
      failure('Request failed.'),
      'turn',
    ],
  ])('%s', async (_name, answers, options, shown, where) => {
    const { result, recorder } = await runWith(answers, options);
    expect(result).toEqual({ actionsCount: 0, pauseForPending: false, fatalError: true });
    const assistants = recorder.messages.filter((m) => m.role === 'assistant');
    const before = (options?.conversation ?? [{ role: 'user' }]).filter((m) => m.role === 'assistant').length;
    expect(assistants).toHaveLength(before + 1);
    expect(assistants.at(-1)?.content).toBe(shown);
    // A failure before the stream leaves no empty message behind: the failure is a message of its own.
    expect(assistants.at(-1)?.thinking === '').toBe(where === 'turn');
    expect(recorder.messages.filter((m) => m.role === 'user')).toHaveLength(
      (options?.conversation ?? [{ role: 'user' }]).filter((m) => m.role === 'user').length,
    );
  });

  it('a transport failure before any answer shows the connection text and the browser hint', async () => {
    const { recorder } = await runWith([{ refuse: new TypeError('Failed to fetch') }]);
    const shown = lastAssistant(recorder)?.content ?? '';
    expect(shown.startsWith('**Request failed:** ')).toBe(true);
    expect(shown).not.toContain('Failed to fetch');
    expect(shown.endsWith(`\n\n${corsNote}`)).toBe(true);
  });

  it('a stream that breaks off mid-reply says the reply was incomplete, without the browser hint', async () => {
    const { recorder } = await runWith([
      { textPieces: ['Half a '], fail: new ProviderError('Anthropic stream ended before the reply was complete.') },
    ]);
    expect(lastAssistant(recorder)?.content).toBe(
      '**Request failed:** Anthropic stream ended before the reply was complete.',
    );
  });

  it('an error event during the stream replaces the reply and keeps the reasoning', async () => {
    const { result, recorder } = await runWith([
      {
        thinking: 'Planning.',
        textPieces: ['Partial ', 'reply'],
        fail: new ProviderError('Anthropic stream error: Overloaded'),
      },
    ]);
    expect(result.fatalError).toBe(true);
    const message = lastAssistant(recorder);
    expect(message?.content).toBe(failure('Anthropic stream error: Overloaded'));
    expect(message?.thinking).toBe('Planning.');
    expect(recorder.messages.filter((m) => m.role === 'assistant')).toHaveLength(1);
  });
});

describe('the stream throttle', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date('2026-06-01T00:00:00Z'));
  });
  afterEach(() => vi.useRealTimers());

  it('updates the chat at most once per 80 ms for reasoning and reply together, then writes the whole text', async () => {
    const thinkingPieces = Array.from({ length: 10 }, (_, i) => `t${i} `);
    const textPieces = Array.from({ length: 30 }, (_, i) => `w${i} `);
    const workspace = strategyWorkspace();
    const provider = scriptedProvider([{ thinkingPieces, textPieces, gapMs: 10 }]);
    const { request, recorder } = turnRequest(workspace, provider);
    const updates: number[] = [];
    const setMessages = request.setMessages;
    request.setMessages = (update) => {
      updates.push(Date.now());
      setMessages(update);
    };
    const running = runAssistantTurn(request);
    await vi.advanceTimersByTimeAsync(1000);
    await running;
    // The first update appends the message, the last two write the complete texts and then the reply text; the
    // rest follow the stream.
    const streamed = updates.slice(1, -2);
    expect(streamed.length).toBeGreaterThanOrEqual(4);
    expect(streamed.length).toBeLessThanOrEqual(5);
    for (let i = 1; i < streamed.length; i += 1) expect(streamed[i]! - streamed[i - 1]!).toBeGreaterThanOrEqual(80);
    const statuses = recorder.statuses.filter((s) => s.startsWith('Reasoning') || s.startsWith('Writing'));
    expect(statuses).toHaveLength(streamed.length);
    expect(statuses[0]).toBe('Reasoning… 3 characters');
    const message = lastAssistant(recorder);
    expect(message?.thinking).toBe(thinkingPieces.join(''));
    expect(message?.content).toBe(textPieces.join(''));
  });
});
