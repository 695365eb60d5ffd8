// One answer's file changes on disk: Accept leaves every file as the answer wrote it, Undo gives every file it
// touched its bytes back (line endings and a missing final line break included) and removes what it created.

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { browserShell, resetBrowserShell } from '../../frame';
import { installServiceDoubles } from '../../frame/shell/testing/serviceDoubles';
import { defaultModelKeys } from '../chat/modelKeys';
import { asBytes, diskWorkspace, type DiskWorkspace } from '../turn/testing/diskWorkspace';
import { actionAnswer, scriptedProvider } from '../turn/testing/turnHarness';
import { createChatController } from './chatController';

const before: Record<string, string> = {
  'main.py': 'import lib\r\n\r\nprint("main")',
  'a.py': 'a = 1\n',
  'b.py': 'b = 2\r\n',
  'c.py': 'c = 3',
  'lib/helpers.py': 'def helper():\r\n    return 1\r\n',
  'lib/util.py': 'def util():\n    pass',
  'notes.md': '# Notes\n\nkeep me\n',
};

interface Case {
  name: string;
  action: { type: string; fileName?: string; content?: string }[];
  /** The files after Accept. */
  accepted: Record<string, string>;
  /** Files the bar names as restored by Undo. */
  restores: number;
}

const emptied = (...paths: string[]) => Object.fromEntries(paths.map((p) => [p, '']));

const cases: Case[] = [
  {
    name: 'six files emptied, five by edit_file and one by edit_active',
    action: [
      ...['a.py', 'b.py', 'c.py', 'lib/helpers.py', 'lib/util.py'].map((fileName) => ({
        type: 'edit_file',
        fileName,
        content: '',
      })),
      { type: 'edit_active', content: '' },
    ],
    accepted: { ...before, ...emptied('a.py', 'b.py', 'c.py', 'lib/helpers.py', 'lib/util.py', 'main.py') },
    restores: 6,
  },
  {
    name: 'creates in a new folder and at the root, then an edit of a created file and of a CR LF file',
    action: [
      { type: 'create', fileName: 'strategies/momentum.py', content: 'm = 1\n' },
      { type: 'create', fileName: 'extra.py', content: 'x = 0' },
      { type: 'edit_file', fileName: 'strategies/momentum.py', content: 'm = 2\r\nn = 3' },
      { type: 'edit_file', fileName: 'b.py', content: 'b = 20\n' },
    ],
    accepted: { ...before, 'strategies/momentum.py': 'm = 2\r\nn = 3', 'extra.py': 'x = 0', 'b.py': 'b = 20\n' },
    restores: 3,
  },
  {
    name: 'a rename: the old file emptied and the new one created with its text',
    action: [
      { type: 'edit_file', fileName: 'lib/helpers.py', content: '' },
      { type: 'create', fileName: 'lib/tools.py', content: 'def helper():\r\n    return 1\r\n' },
    ],
    accepted: { ...before, 'lib/helpers.py': '', 'lib/tools.py': 'def helper():\r\n    return 1\r\n' },
    restores: 2,
  },
  {
    name: 'one file edited twice',
    action: [
      { type: 'edit_file', fileName: 'c.py', content: 'c = 30\n' },
      { type: 'edit_file', fileName: 'c.py', content: 'c = 300\n' },
    ],
    accepted: { ...before, 'c.py': 'c = 300\n' },
    restores: 1,
  },
];

let disk: DiskWorkspace;
let requests: unknown[] = [];

beforeEach(async () => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  resetBrowserShell();
  disk = await diskWorkspace(installServiceDoubles(browserShell()), before);
  // main.py is the editor's active file.
  disk.store.handleSelect('t-1');
});
afterEach(() => vi.restoreAllMocks());

/** Runs the case's answer; with `auto`, the agent would go on after an Accept (a second answer is scripted). */
async function answered({ action }: Case, auto = false) {
  const provider = scriptedProvider([{ text: actionAnswer('Done.', action) }, { text: 'Second turn.' }]);
  const controller = createChatController({
    loadChats: async () => ({
      activeSessionId: 's',
      sessions: [{ id: 's', title: 'New chat', createdAt: 1, updatedAt: 1, messages: [] }],
    }),
    saveChats: async () => undefined,
    warmSystemPrompt: async () => undefined,
    turnExtras: { sendMessages: provider.send, systemPrompt: async () => 'CORE', inDesktopShell: () => true },
  });
  controller.setWorkspace(disk.view);
  controller.setModelKeys({ ...defaultModelKeys(), anthropic: 'sk-test-key', agentAutoContinueEnabled: auto });
  controller.start();
  await vi.waitFor(() => expect(controller.getState().ready).toBe(true));
  controller.setComposerText('Change the files');
  await controller.sendMessage();
  requests = provider.requests;
  return controller;
}

describe.each(cases)('an answer with $name', (testCase) => {
  it('after Accept every file is as the answer wrote it', async () => {
    const controller = await answered(testCase);
    expect(controller.getState().pendingEdit?.steps).toHaveLength(testCase.action.length);
    await controller.acceptPendingEdit();
    await disk.save();
    expect(disk.files()).toEqual(asBytes(testCase.accepted));
  });

  it('after Undo every file is byte for byte as before, and the bar said how many files it restores', async () => {
    const controller = await answered(testCase);
    expect(disk.files()).toEqual(asBytes(testCase.accepted));
    const summary = controller.getState().pendingEdit?.summary ?? '';
    if (testCase.action.length > 1)
      expect(summary).toContain(
        testCase.restores === 1 ? '**Undo** restores that file' : `**Undo** restores all ${testCase.restores} files`,
      );
    await controller.undoPendingEdit();
    await disk.save();
    expect(disk.files()).toEqual(asBytes(before));
    expect(
      disk.store
        .getState()
        .tabs.map((t) => t.content)
        .sort(),
    ).toEqual(Object.values(before).sort());
    expect(controller.getState().pendingEdit).toBeNull();
  });
});

describe('a batch that does not reach the folder', () => {
  it('a create through a folder link is refused with a note naming the link: no bar, nothing written, no continuation', async () => {
    const { shellWorkspaceFs } = await import('../../workspace');
    disk.doubles.files.set('/home/u/strategies/shared', { kind: 'dir' });
    const lstat = shellWorkspaceFs.lstat;
    vi.spyOn(shellWorkspaceFs, 'lstat').mockImplementation(async (path) => {
      const info = await lstat(path);
      return path === '/home/u/strategies/shared' ? { ...info, isSymlink: true, isDirectory: false } : info;
    });
    const testCase: Case = {
      name: 'link',
      action: [
        { type: 'edit_file', fileName: 'a.py', content: 'a = 100\n' },
        { type: 'create', fileName: 'shared/x.py', content: 'x = 1\n' },
      ],
      accepted: before,
      restores: 2,
    };
    const controller = await answered(testCase, true);
    const state = controller.getState();
    expect(state.pendingEdit).toBeNull();
    expect(state.busy).toBe(false);
    expect(state.messages.at(-1)?.content).toContain(
      '**File changes refused:** `shared` is a link in the workspace folder, and files are never written through links.',
    );
    await disk.save();
    expect(disk.files()).toEqual(asBytes(before));
    expect(disk.store.getState().tabs.map((t) => t.title)).not.toContain('x.py');
    await controller.acceptPendingEdit();
    expect(requests).toHaveLength(1);
  });
});
