// The assistant's provider settings: the record with its defaults and repair, the provider, model and mode
// tables, the current provider and the label of the composer's model badge.

import { anthropicModels, isThinkingCapableModel, resolveAnthropicModel } from '../core/providerClient';
import type { AssistantMode } from '../core/systemPrompt';
import { isObject } from '../../frame';

export type ProviderId = 'anthropic' | 'githubCopilot' | 'cursor';

export interface ModelKeys {
  anthropic: string;
  anthropicModel: string;
  anthropicThinkingEnabled: boolean;
  assistantMode: AssistantMode;
  agentAutoContinueEnabled: boolean;
  githubCopilot: string;
  githubCopilotModel: string;
  cursor: string;
  cursorModel: string;
  lastTool: string;
  /** Older records: false meant chat mode. Read by the repair only. */
  agentModeEnabled?: unknown;
  [field: string]: unknown;
}

export interface TableRow {
  readonly id: string;
  readonly label: string;
}

export const anthropicConsoleUrl = 'https://console.anthropic.com/settings/keys';

export const providerOptions: readonly Readonly<{ id: ProviderId; label: string; hint: string }>[] = [
  { id: 'anthropic', label: 'Anthropic (Claude)', hint: `API key from ${anthropicConsoleUrl}` },
  { id: 'githubCopilot', label: 'GitHub Copilot', hint: 'Token or key from your GitHub / Copilot settings' },
  { id: 'cursor', label: 'Cursor', hint: 'API key from Cursor account or team settings' },
];

export const providerOrder: readonly ProviderId[] = providerOptions.map((option) => option.id);

export const copilotModels: readonly TableRow[] = [
  { id: 'default', label: 'Default (Copilot picks model)' },
  { id: 'gpt-4o', label: 'GPT-4o' },
  { id: 'gpt-4', label: 'GPT-4' },
  { id: 'o1', label: 'o1' },
  { id: 'o3-mini', label: 'o3-mini' },
];

export const cursorModels: readonly TableRow[] = [
  { id: 'claude-sonnet-4', label: 'Claude Sonnet 4' },
  { id: 'claude-3-5-sonnet', label: 'Claude 3.5 Sonnet' },
  { id: 'gpt-4o', label: 'GPT-4o' },
  { id: 'gpt-4', label: 'GPT-4' },
  { id: 'o1', label: 'o1' },
];

export const assistantModes: readonly Readonly<{ id: AssistantMode; label: string; hint: string }>[] = [
  { id: 'chat', label: 'Chat', hint: 'Advice and explanations only — no file edits' },
  { id: 'plan', label: 'Plan', hint: 'Structured implementation plan — no file edits until you switch to Agent' },
  { id: 'agent', label: 'Agent', hint: 'Create and edit workspace files' },
];

export function defaultModelKeys(): ModelKeys {
  return {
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
  };
}

export function isAssistantMode(value: unknown): value is AssistantMode {
  return value === 'chat' || value === 'plan' || value === 'agent';
}

export function normalizeModelKeys(value: unknown): ModelKeys {
  const given = isObject(value) ? value : {};
  const keys = { ...defaultModelKeys(), ...given } as ModelKeys;
  if (!isAssistantMode(given.assistantMode)) keys.assistantMode = given.agentModeEnabled === false ? 'chat' : 'agent';
  return keys;
}

export const assistantModeOf = (keys: unknown): AssistantMode => normalizeModelKeys(keys).assistantMode;

export function autoContinueOf(keys: unknown): boolean {
  const normal = normalizeModelKeys(keys);
  return normal.assistantMode === 'agent' && normal.agentAutoContinueEnabled !== false;
}

export function isProviderId(value: unknown): value is ProviderId {
  return providerOrder.includes(value as ProviderId);
}

export function hasProviderKey(keys: unknown, provider: string): boolean {
  if (!isObject(keys) || !isProviderId(provider)) return false;
  const key = keys[provider];
  return typeof key === 'string' && key.trim() !== '';
}

export function activeProvider(keys: unknown): ProviderId | undefined {
  const normal = normalizeModelKeys(keys);
  if (isProviderId(normal.lastTool) && hasProviderKey(normal, normal.lastTool)) return normal.lastTool;
  if (hasProviderKey(normal, 'anthropic')) return 'anthropic';
  return providerOrder.find((provider) => hasProviderKey(normal, provider));
}

export const hasConnectedProvider = (keys: unknown): boolean => activeProvider(keys) !== undefined;

const trimmed = (value: unknown): string => (typeof value === 'string' ? value.trim() : '');

export function resolveCopilotModel(id: unknown): string {
  const wanted = trimmed(id);
  return copilotModels.some((row) => row.id === wanted) ? wanted : 'default';
}

export function resolveCursorModel(id: unknown): string {
  const wanted = trimmed(id);
  return cursorModels.some((row) => row.id === wanted) ? wanted : 'claude-sonnet-4';
}

/** A model's badge label: its table label without a trailing part in parentheses, or its id, cut when long. */
function badgeModelLabel(id: string, table: readonly TableRow[]): string {
  const row = table.find((candidate) => candidate.id === id);
  if (row) return row.label.replace(/\s*\([^()]*\)\s*$/, '');
  return id.length <= 24 ? id : `${id.slice(0, 22)}…`;
}

export function connectedModelLabel(keys: unknown): string | undefined {
  const provider = activeProvider(keys);
  if (!provider) return undefined;
  const normal = normalizeModelKeys(keys);
  const withKeys = providerOrder.filter((candidate) => hasProviderKey(normal, candidate)).length;
  const providerLabel = providerOptions.find((option) => option.id === provider)?.label ?? provider;
  const model =
    provider === 'anthropic'
      ? badgeModelLabel(resolveAnthropicModel(normal.anthropicModel), anthropicModels)
      : provider === 'githubCopilot'
        ? badgeModelLabel(resolveCopilotModel(normal.githubCopilotModel), copilotModels)
        : badgeModelLabel(resolveCursorModel(normal.cursorModel), cursorModels);
  const label = `${providerLabel} · ${model}`;
  return withKeys > 1 ? `${label} +${withKeys - 1}` : label;
}

export function extendedThinkingEnabled(keys: unknown): boolean {
  const normal = normalizeModelKeys(keys);
  if (normal.anthropicThinkingEnabled === false) return false;
  return isThinkingCapableModel(resolveAnthropicModel(normal.anthropicModel));
}
