// @vitest-environment node

import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { devDocKeys, devDocs } from '../devdocs/devDocs';
import {
  agentContinuationText,
  agentModeInstructions,
  assistantSystemText,
  buildAssistantSystemPrompt,
  buildDevDocsContext,
  chatModeInstructions,
  formatDevDocsContext,
  maxAgentTurns,
  modeInstructions,
  assistantModePreamble,
  planModeInstructions,
  shouldContinueAgent,
  type AgentContinueState,
} from './systemPrompt';

function golden(name: string): string {
  return readFileSync(new URL(`./golden/${name}.txt`, import.meta.url), 'utf8');
}

describe('the mode texts', () => {
  it.each([
    ['chatModeInstructions', chatModeInstructions],
    ['planModeInstructions', planModeInstructions],
    ['agentModeInstructions', agentModeInstructions],
    ['chatModePreamble', assistantModePreamble({ assistantMode: 'chat' })],
    ['planModePreamble', assistantModePreamble({ assistantMode: 'plan' })],
    ['agentModePreamble', assistantModePreamble({ assistantMode: 'agent' })],
    ['agentContinuationText', agentContinuationText],
  ])('%s equals its golden text', (name, text) => {
    expect(text).toBe(golden(name));
    expect(text.endsWith('\n')).toBe(false);
  });

  it('use the typographic apostrophe', () => {
    expect(assistantModePreamble({ assistantMode: 'agent' })).toContain('Orvantelix’s');
    expect(assistantModePreamble({ assistantMode: 'agent' })).toContain('user’s goal');
    expect(assistantModePreamble({ assistantMode: 'chat' })).not.toContain("'");
  });

  it.each([
    ['chat', 'chat'],
    ['plan', 'plan'],
    ['agent', 'agent'],
    [undefined, 'agent'],
    ['Agent', 'agent'],
    ['Chat', 'agent'],
  ])('mode %j reads as %s', (mode, expected) => {
    expect(assistantModePreamble({ assistantMode: mode })).toBe(golden(`${expected}ModePreamble`));
    expect(modeInstructions(mode)).toBe(golden(`${expected}ModeInstructions`));
  });

  it('take the agent preamble without any record', () => {
    expect(assistantModePreamble()).toBe(golden('agentModePreamble'));
  });
});

describe('the system prompt', () => {
  it('is the four paragraphs, the documents and one line feed, built once', async () => {
    const first = await buildAssistantSystemPrompt();
    expect(first).toBe(`${golden('systemPromptHead')}${await buildDevDocsContext()}\n`);
    expect(await buildAssistantSystemPrompt()).toBe(first);
    expect(buildAssistantSystemPrompt()).toBe(buildAssistantSystemPrompt());
    expect(first.length).toBeGreaterThan(100_000);
  });

  it('carries every document under its key, in order, trimmed, between rules', async () => {
    const context = await buildDevDocsContext();
    const sections = context.split('\n\n---\n\n');
    expect(sections.length).toBeGreaterThanOrEqual(devDocKeys.length);
    let at = 0;
    for (const doc of devDocs) {
      const section = `## ${doc.key}\n\n${doc.text.trim()}`;
      expect(context.indexOf(section, at), doc.key).toBe(at);
      at += section.length + '\n\n---\n\n'.length;
    }
    expect(at - '\n\n---\n\n'.length).toBe(context.length);
  });

  it('drops the empty lines around a document', () => {
    expect(
      formatDevDocsContext([
        { key: 'README', text: '\n\n# Title\r\n\r\nBody\n\n\n' },
        { key: 'IMPORTS', text: ' Imports ' },
      ]),
    ).toBe('## README\n\n# Title\r\n\r\nBody\n\n---\n\n## IMPORTS\n\nImports');
  });

  it('ends a chat request text with the chat preamble, three line feeds after the last document', async () => {
    const core = await buildAssistantSystemPrompt();
    const text = assistantSystemText(core, 'chat');
    expect(text.endsWith(golden('chatModePreamble'))).toBe(true);
    const lastDoc = devDocs[devDocs.length - 1]?.text.trim() ?? '';
    expect(text).toContain(`${lastDoc}\n\n\n${golden('chatModePreamble')}`);
  });
});

describe('shouldContinueAgent', () => {
  const base: AgentContinueState = {
    assistantMode: 'agent',
    agentAutoContinueEnabled: true,
    lastActionsCount: 1,
    turnIndex: 6,
    cancelled: false,
    pauseForPending: false,
  };

  it.each<[string, Partial<AgentContinueState>, boolean]>([
    ['the last allowed turn', {}, true],
    ['the first turn', { turnIndex: 0, lastActionsCount: 3 }, true],
    ['index 7', { turnIndex: 7 }, false],
    ['no action', { lastActionsCount: 0 }, false],
    ['auto-continue off', { agentAutoContinueEnabled: false }, false],
    ['plan mode', { assistantMode: 'plan' }, false],
    ['chat mode', { assistantMode: 'chat' }, false],
    ['cancelled', { cancelled: true }, false],
    ['paused for a pending edit', { pauseForPending: true }, false],
  ])('%s gives %s', (_name, change, expected) => {
    expect(shouldContinueAgent({ ...base, ...change })).toBe(expected);
  });

  it('bounds a run at eight turns', () => {
    expect(maxAgentTurns).toBe(8);
  });
});
