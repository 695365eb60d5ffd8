// The dialog in which the user edits the provider settings: a working copy that Save hands over whole and
// Cancel drops. Nothing is validated here; where the keys are kept is the settings store's concern.

import { useState, type ReactNode } from 'react';
import { Button, Checkbox, Input, Modal } from '../../frame';
import { anthropicModelLabel, anthropicModels, isThinkingCapableModel, resolveAnthropicModel } from '../core/providerClient';
import {
  assistantModes,
  copilotModels,
  cursorModels,
  hasProviderKey,
  isProviderId,
  normalizeModelKeys,
  providerOptions,
  resolveCopilotModel,
  resolveCursorModel,
  type ModelKeys,
  type ProviderId,
  type TableRow,
} from './modelKeys';
import { MenuPicker } from './MenuPicker';

export const connectDialogDescription =
  'Choose a provider, paste its API key, and save. Keys are kept in the Orvantelix protected store, encrypted for your user account on this computer.';
export const thinkingHint =
  'Shows summarized reasoning while Claude works. Uses extra tokens on supported Sonnet/Opus 4 models.';
export const thinkingUnavailableHint = 'Not available for the selected Claude model (e.g. Haiku or Claude 3).';
export const autoContinueHint =
  'After each agent reply that changes files, send a follow-up until the model stops or you click Stop.';
export const unreadableKeyHint =
  'The saved key could not be read from the protected store. It stays stored until you enter a new one.';

export interface ConnectModelDialogProps {
  open: boolean;
  onClose: () => void;
  keys: ModelKeys;
  onSave: (keys: ModelKeys) => void;
  /** Providers whose stored key could not be read. */
  unreadableProviders?: readonly ProviderId[];
}

function initialProvider(keys: ModelKeys): ProviderId {
  if (isProviderId(keys.lastTool)) return keys.lastTool;
  return providerOptions.find((option) => hasProviderKey(keys, option.id))?.id ?? 'anthropic';
}

const labelOf = (table: readonly TableRow[], id: string) => table.find((row) => row.id === id)?.label ?? id;

interface Working {
  keys: ModelKeys;
  provider: ProviderId;
  from: ModelKeys | null;
}

export function ConnectModelDialog({ open, onClose, keys, onSave, unreadableProviders = [] }: ConnectModelDialogProps) {
  const [working, setWorking] = useState<Working>(() => ({
    keys: normalizeModelKeys(keys),
    provider: initialProvider(normalizeModelKeys(keys)),
    from: null,
  }));
  // A fresh working copy each time the dialog opens and whenever the settings change while it is open.
  if (open && working.from !== keys) {
    const copy = normalizeModelKeys(keys);
    setWorking({ keys: copy, provider: initialProvider(copy), from: keys });
  } else if (!open && working.from !== null) {
    setWorking((current) => ({ ...current, from: null }));
  }

  const copy = working.keys;
  const provider = working.provider;
  const edit = (fields: Partial<ModelKeys>) =>
    setWorking((current) => ({ ...current, keys: { ...current.keys, ...fields } }));
  const providerOption = providerOptions.find((option) => option.id === provider) ?? providerOptions[0]!;
  const claudeModel = resolveAnthropicModel(copy.anthropicModel);
  const thinkingSupported = isThinkingCapableModel(claudeModel);
  const isAgent = copy.assistantMode === 'agent';
  const modeLabel = assistantModes.find((mode) => mode.id === copy.assistantMode)?.label ?? 'Agent';
  const key = typeof copy[provider] === 'string' ? (copy[provider] as string) : '';

  const pickMode = (mode: string) => {
    setWorking((current) => {
      const next = normalizeModelKeys({ ...current.keys, assistantMode: mode });
      if (next.assistantMode !== 'agent') next.agentAutoContinueEnabled = false;
      return { ...current, keys: next };
    });
  };

  // The model picker of the providers whose choice is stored and shown only.
  const otherModel =
    provider === 'githubCopilot'
      ? {
          label: 'Copilot model',
          table: copilotModels,
          field: 'githubCopilotModel',
          value: resolveCopilotModel(copy.githubCopilotModel),
        }
      : provider === 'cursor'
        ? { label: 'Cursor model', table: cursorModels, field: 'cursorModel', value: resolveCursorModel(copy.cursorModel) }
        : undefined;

  const save = () => onSave(normalizeModelKeys({ ...copy, lastTool: provider }));

  return (
    <Modal
      open={open}
      onClose={onClose}
      size="md"
      title="Connect model providers"
      description={connectDialogDescription}
      footer={
        <>
          <Button variant="secondary" onClick={onClose}>
            Cancel
          </Button>
          <Button variant="primary" onClick={save}>
            Save
          </Button>
        </>
      }
    >
      <div className="flex flex-col gap-4">
        <Field caption="Tool">
          <MenuPicker
            label="Tool"
            text={providerOption.label}
            value={provider}
            items={providerOptions}
            minWidth={220}
            fullWidth
            onPick={(id) => isProviderId(id) && setWorking((current) => ({ ...current, provider: id }))}
          />
        </Field>
        {provider === 'anthropic' && (
          <>
            <Field caption="Claude model">
              <MenuPicker
                label="Claude model"
                text={anthropicModelLabel(claudeModel)}
                value={claudeModel}
                items={anthropicModels}
                minWidth={320}
                fullWidth
                onPick={(id) => edit({ anthropicModel: id })}
              />
            </Field>
            <Checkbox
              label="Extended thinking"
              hint={thinkingSupported ? thinkingHint : thinkingUnavailableHint}
              checked={copy.anthropicThinkingEnabled !== false && thinkingSupported}
              disabled={!thinkingSupported}
              onChange={(checked) => edit({ anthropicThinkingEnabled: checked })}
            />
          </>
        )}
        <Checkbox
          label="Auto-continue agent turns"
          hint={autoContinueHint}
          checked={isAgent && copy.agentAutoContinueEnabled !== false}
          disabled={!isAgent}
          onChange={(checked) => edit({ agentAutoContinueEnabled: checked })}
        />
        <Field caption="Assistant mode">
          <MenuPicker
            label="Assistant mode"
            text={modeLabel}
            value={copy.assistantMode}
            items={assistantModes}
            minWidth={220}
            onPick={pickMode}
          />
        </Field>
        {otherModel && (
          <Field caption={otherModel.label}>
            <MenuPicker
              label={otherModel.label}
              text={labelOf(otherModel.table, otherModel.value)}
              value={otherModel.value}
              items={otherModel.table}
              minWidth={320}
              fullWidth
              onPick={(id) => edit({ [otherModel.field]: id })}
            />
          </Field>
        )}
        {/* The key is what the user came to type: it takes the keys at once, before they reach what lies behind. */}
        <Input
          label="API key"
          type="password"
          autoFocus
          inputSize="sm"
          className="font-mono text-xs"
          autoComplete="off"
          spellCheck={false}
          value={key}
          hint={providerOption.hint}
          onChange={(event) => edit({ [provider]: event.target.value })}
        />
        {unreadableProviders.includes(provider) && key === '' && (
          <p role="note" className="text-xs text-warning">
            {unreadableKeyHint}
          </p>
        )}
      </div>
    </Modal>
  );
}

function Field({ caption, children }: { caption: string; children: ReactNode }) {
  return (
    <div className="flex flex-col items-start gap-1.5">
      <span className="text-xs font-medium text-text-secondary" aria-hidden="true">
        {caption}
      </span>
      <div className="w-full">{children}</div>
    </div>
  );
}
