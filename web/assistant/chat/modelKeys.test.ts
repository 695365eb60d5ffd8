import { describe, expect, it } from 'vitest';
import {
  activeProvider,
  assistantModeOf,
  autoContinueOf,
  connectedModelLabel,
  defaultModelKeys,
  hasConnectedProvider,
  hasProviderKey,
  isAssistantMode,
  normalizeModelKeys,
  resolveCopilotModel,
  resolveCursorModel,
  extendedThinkingEnabled,
} from './modelKeys';

describe('settings normalisation', () => {
  it.each([
    ['nothing', undefined, { assistantMode: 'agent' }],
    ['a list', ['chat'], { assistantMode: 'agent' }],
    [
      'agentModeEnabled false without a mode',
      { agentModeEnabled: false },
      { assistantMode: 'chat', agentModeEnabled: false },
    ],
    ['agentModeEnabled a falsy non-boolean', { agentModeEnabled: 0 }, { assistantMode: 'agent' }],
    ['plan with agentModeEnabled false', { assistantMode: 'plan', agentModeEnabled: false }, { assistantMode: 'plan' }],
    ['any other mode text', { assistantMode: 'Agent ' }, { assistantMode: 'agent' }],
    [
      'unknown fields and untouched values',
      { extra: 1, anthropic: ' k ', cursorModel: 5 },
      { extra: 1, anthropic: ' k ', cursorModel: 5 },
    ],
  ])('%s', (_name, value, expected) => {
    const normal = normalizeModelKeys(value);
    expect(normal).toMatchObject({ ...defaultModelKeys(), ...expected });
  });

  it('defaults are fresh records', () => {
    const a = defaultModelKeys();
    a.anthropic = 'changed';
    expect(defaultModelKeys().anthropic).toBe('');
    expect(defaultModelKeys()).toEqual({
      anthropic: '',
      anthropicModel: '',
      anthropicThinkingEnabled: false,
      assistantMode: 'agent',
      agentAutoContinueEnabled: true,
      githubCopilot: '',
      githubCopilotModel: '',
      cursor: '',
      cursorModel: '',
      lastTool: 'anthropic',
    });
  });

  it.each([
    ['chat', true],
    ['plan', true],
    ['agent', true],
    ['Agent', false],
    [undefined, false],
  ])('isAssistantMode(%s)', (value, expected) => {
    expect(isAssistantMode(value)).toBe(expected);
  });

  it.each([
    [{ assistantMode: 'agent' }, 'agent', true],
    [{ assistantMode: 'agent', agentAutoContinueEnabled: false }, 'agent', false],
    [{ assistantMode: 'agent', agentAutoContinueEnabled: 'no' }, 'agent', true],
    [{ assistantMode: 'plan', agentAutoContinueEnabled: true }, 'plan', false],
    [{ agentModeEnabled: false }, 'chat', false],
    [null, 'agent', true],
  ])('mode and auto-continue of %j', (keys, mode, auto) => {
    expect(assistantModeOf(keys)).toBe(mode);
    expect(autoContinueOf(keys)).toBe(auto);
  });
});

describe('provider choice and label', () => {
  const all = { anthropic: 'a-key', githubCopilot: 'g-key', cursor: 'c-key' };
  it.each([
    ['no keys', {}, undefined, undefined],
    ['a key of spaces only', { anthropic: '   ' }, undefined, undefined],
    ['only an Anthropic key', { anthropic: 'k' }, 'anthropic', 'Anthropic (Claude) · Claude Sonnet 4.6'],
    [
      'lastTool cursor without its key',
      { anthropic: 'k', lastTool: 'cursor' },
      'anthropic',
      'Anthropic (Claude) · Claude Sonnet 4.6',
    ],
    ['only a Copilot key', { githubCopilot: 'g', lastTool: 'cursor' }, 'githubCopilot', 'GitHub Copilot · Default'],
    ['only a Cursor key, lastTool unknown', { cursor: 'c', lastTool: 'other' }, 'cursor', 'Cursor · Claude Sonnet 4'],
    ['all keys, Copilot last', { ...all, lastTool: 'githubCopilot' }, 'githubCopilot', 'GitHub Copilot · Default +2'],
    [
      'two keys, Cursor last',
      { cursor: 'c', githubCopilot: 'g', lastTool: 'cursor', cursorModel: 'gpt-4o' },
      'cursor',
      'Cursor · GPT-4o +1',
    ],
    [
      'a listed Claude model',
      { anthropic: 'k', anthropicModel: ' claude-opus-4-7 ' },
      'anthropic',
      'Anthropic (Claude) · Claude Opus 4.7',
    ],
    [
      'an unlisted short Claude id',
      { anthropic: 'k', anthropicModel: 'claude-next' },
      'anthropic',
      'Anthropic (Claude) · claude-next',
    ],
    [
      'an unlisted id of 24',
      { anthropic: 'k', anthropicModel: 'x'.repeat(24) },
      'anthropic',
      `Anthropic (Claude) · ${'x'.repeat(24)}`,
    ],
    [
      'an unlisted id of 25',
      { anthropic: 'k', anthropicModel: 'y'.repeat(25) },
      'anthropic',
      `Anthropic (Claude) · ${'y'.repeat(22)}…`,
    ],
    [
      'an unlisted Copilot model',
      { githubCopilot: 'g', githubCopilotModel: 'gpt-9' },
      'githubCopilot',
      'GitHub Copilot · Default',
    ],
  ])('%s', (_name, keys, provider, label) => {
    expect(activeProvider(keys)).toBe(provider);
    expect(hasConnectedProvider(keys)).toBe(provider !== undefined);
    expect(connectedModelLabel(keys)).toBe(label);
  });

  it.each([
    [{ anthropic: 'k' }, 'anthropic', true],
    [{ anthropic: ' \t' }, 'anthropic', false],
    [{ anthropic: 5 }, 'anthropic', false],
    [{ cursor: 'c' }, 'cursor', true],
    [{ lastTool: 'x' }, 'lastTool', false],
    [null, 'anthropic', false],
  ])('hasProviderKey(%j, %s)', (keys, provider, expected) => {
    expect(hasProviderKey(keys, provider)).toBe(expected);
  });

  it.each([
    ['gpt-4o', 'gpt-4o', 'gpt-4o'],
    [' o1 ', 'o1', 'o1'],
    ['', 'default', 'claude-sonnet-4'],
    ['gpt-9', 'default', 'claude-sonnet-4'],
    ['o3-mini', 'o3-mini', 'claude-sonnet-4'],
    ['claude-3-5-sonnet', 'default', 'claude-3-5-sonnet'],
    [undefined, 'default', 'claude-sonnet-4'],
  ])('model %j resolves to %s (Copilot) and %s (Cursor)', (id, copilot, cursor) => {
    expect(resolveCopilotModel(id)).toBe(copilot);
    expect(resolveCursorModel(id)).toBe(cursor);
  });

  it.each([
    [{}, false],
    [{ anthropicThinkingEnabled: true }, true],
    [{ anthropicThinkingEnabled: true, anthropicModel: 'claude-haiku-4-5-20251001' }, false],
    [{ anthropicThinkingEnabled: true, anthropicModel: 'claude-3-7-sonnet' }, false],
    [{ anthropicThinkingEnabled: true, anthropicModel: 'claude-opus-4-7' }, true],
    [{ anthropicThinkingEnabled: false, anthropicModel: 'claude-opus-4-7' }, false],
  ])('extendedThinkingEnabled(%j)', (keys, expected) => {
    expect(extendedThinkingEnabled(keys)).toBe(expected);
  });
});
