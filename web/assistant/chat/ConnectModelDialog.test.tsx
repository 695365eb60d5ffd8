import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  autoContinueHint,
  ConnectModelDialog,
  thinkingHint,
  thinkingUnavailableHint,
  unreadableKeyHint,
} from './ConnectModelDialog';
import { defaultModelKeys, normalizeModelKeys, type ModelKeys } from './modelKeys';

afterEach(cleanup);

function show(keys: Partial<ModelKeys> = {}, extra: { unreadableProviders?: ('anthropic' | 'cursor')[] } = {}) {
  const onSave = vi.fn();
  const onClose = vi.fn();
  const settings = normalizeModelKeys({ ...defaultModelKeys(), ...keys });
  const view = render(<ConnectModelDialog open keys={settings} onSave={onSave} onClose={onClose} {...extra} />);
  const rerender = (next: Partial<ModelKeys>, open = true) =>
    view.rerender(
      <ConnectModelDialog
        open={open}
        keys={normalizeModelKeys({ ...defaultModelKeys(), ...next })}
        onSave={onSave}
        onClose={onClose}
      />,
    );
  return { onSave, onClose, settings, rerender };
}

const button = (name: string) => screen.getByRole('button', { name });
// A radio menu stays open after a pick, so its trigger is pressed only while it is closed.
const pick = (picker: string, item: string) => {
  if (button(picker).getAttribute('aria-expanded') !== 'true') fireEvent.click(button(picker));
  fireEvent.click(screen.getByRole('menuitemradio', { name: item }));
};
const checkbox = (label: string) => screen.getByRole('checkbox', { name: new RegExp(`^${label}`) });
const keyField = () => screen.getByLabelText('API key') as HTMLInputElement;
const saved = (onSave: ReturnType<typeof vi.fn>) => onSave.mock.calls.at(-1)?.[0] as ModelKeys;

describe('ConnectModelDialog', () => {
  it('takes the keyboard into the key field as it opens', () => {
    show();
    expect(document.activeElement).toBe(keyField());
  });

  it('shows the title, the sentence on where keys live and the Anthropic controls', () => {
    show();
    expect(screen.getByRole('dialog')).toHaveProperty('textContent', expect.stringContaining('Connect model providers'));
    expect(screen.getByText(/^Choose a provider, paste its API key, and save\. .*encrypted.*this computer/)).toBeTruthy();
    expect(button('Tool').textContent).toBe('Anthropic (Claude)');
    expect(button('Claude model').textContent).toBe('Claude Sonnet 4.6');
    expect(button('Assistant mode').textContent).toBe('Agent');
    expect(screen.getByText(/^API key from https:\/\//)).toBeTruthy();
    expect(keyField().type).toBe('password');
    expect(keyField().getAttribute('autocomplete')).toBe('off');
    expect(keyField().getAttribute('spellcheck')).toBe('false');
    expect(screen.queryByRole('button', { name: 'Copilot model' })).toBeNull();
    expect(screen.getByText(autoContinueHint)).toBeTruthy();
  });

  it.each([
    ['lastTool names a provider', { lastTool: 'cursor' }, 'Cursor'],
    ['lastTool unknown, a Copilot key', { lastTool: 'x', githubCopilot: 'g' }, 'GitHub Copilot'],
    ['lastTool unknown, no key', { lastTool: 'x' }, 'Anthropic (Claude)'],
  ])('the selected provider when %s', (_name, keys, label) => {
    show(keys);
    expect(button('Tool').textContent).toBe(label);
  });

  it('picks per provider: model pickers, key field and hint follow the tool; Save sets lastTool', () => {
    const { onSave } = show({ anthropic: 'sk-a', lastTool: 'anthropic' });
    pick('Tool', 'GitHub Copilot');
    expect(button('Copilot model').textContent).toBe('Default (Copilot picks model)');
    expect(screen.queryByRole('button', { name: 'Claude model' })).toBeNull();
    expect(screen.getByText('Token or key from your GitHub / Copilot settings')).toBeTruthy();
    expect(keyField().value).toBe('');
    pick('Copilot model', 'GPT-4o');
    fireEvent.change(keyField(), { target: { value: '  gh token  ' } });
    pick('Tool', 'Cursor');
    expect(button('Cursor model').textContent).toBe('Claude Sonnet 4');
    pick('Cursor model', 'o1');
    fireEvent.click(button('Save'));
    expect(saved(onSave)).toMatchObject({
      anthropic: 'sk-a',
      githubCopilot: '  gh token  ',
      githubCopilotModel: 'gpt-4o',
      cursor: '',
      cursorModel: 'o1',
      lastTool: 'cursor',
    });
  });

  it('extended thinking follows the model and keeps the stored flag', () => {
    const { onSave } = show({ anthropicThinkingEnabled: true });
    expect((checkbox('Extended thinking') as HTMLInputElement).checked).toBe(true);
    expect(screen.getByText(thinkingHint)).toBeTruthy();
    pick('Claude model', 'Claude Haiku 4.5');
    expect(button('Claude model').textContent).toBe('Claude Haiku 4.5');
    const box = checkbox('Extended thinking') as HTMLInputElement;
    expect([box.checked, box.disabled]).toEqual([false, true]);
    expect(screen.getByText(thinkingUnavailableHint)).toBeTruthy();
    pick('Claude model', 'Claude Opus 4.7');
    expect((checkbox('Extended thinking') as HTMLInputElement).checked).toBe(true);
    fireEvent.click(checkbox('Extended thinking'));
    fireEvent.click(button('Save'));
    expect(saved(onSave)).toMatchObject({ anthropicModel: 'claude-opus-4-7', anthropicThinkingEnabled: false });
  });

  it('an unlisted Claude id is shown unchanged', () => {
    show({ anthropicModel: 'claude-future-9' });
    expect(button('Claude model').textContent).toBe('claude-future-9');
  });

  it('switching to chat or plan turns auto-continue off; back to agent does not turn it on', () => {
    const { onSave } = show();
    expect((checkbox('Auto-continue agent turns') as HTMLInputElement).checked).toBe(true);
    pick('Assistant mode', 'Plan');
    const auto = checkbox('Auto-continue agent turns') as HTMLInputElement;
    expect([auto.checked, auto.disabled]).toEqual([false, true]);
    pick('Assistant mode', 'Agent');
    expect((checkbox('Auto-continue agent turns') as HTMLInputElement).checked).toBe(false);
    fireEvent.click(checkbox('Auto-continue agent turns'));
    pick('Assistant mode', 'Chat');
    fireEvent.click(button('Save'));
    expect(saved(onSave)).toMatchObject({ assistantMode: 'chat', agentAutoContinueEnabled: false });
  });

  it('saves providers without a key and keys of white space unvalidated', () => {
    const { onSave } = show({ anthropic: 'sk-a' });
    fireEvent.change(keyField(), { target: { value: '   ' } });
    pick('Tool', 'Cursor');
    fireEvent.click(button('Save'));
    expect(saved(onSave)).toMatchObject({ anthropic: '   ', cursor: '', lastTool: 'cursor' });
  });

  it('Cancel, the close button and Escape drop the working copy; reopening shows the settings again', () => {
    const { onSave, onClose, rerender } = show({ anthropic: 'sk-a' });
    fireEvent.change(keyField(), { target: { value: 'edited' } });
    fireEvent.click(button('Cancel'));
    fireEvent.click(button('Close modal'));
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(3);
    expect(onSave).not.toHaveBeenCalled();
    rerender({ anthropic: 'sk-a' }, false);
    expect(screen.queryByRole('dialog')).toBeNull();
    rerender({ anthropic: 'sk-a' });
    expect(keyField().value).toBe('sk-a');
  });

  it('takes changed settings while open', () => {
    const { rerender } = show({ anthropic: 'sk-a' });
    fireEvent.change(keyField(), { target: { value: 'edited' } });
    rerender({ anthropic: 'sk-b', lastTool: 'anthropic' });
    expect(keyField().value).toBe('sk-b');
  });

  it('says so when the stored key could not be read', () => {
    show({}, { unreadableProviders: ['anthropic'] });
    expect(within(screen.getByRole('dialog')).getByRole('note').textContent).toBe(unreadableKeyHint);
    fireEvent.change(keyField(), { target: { value: 'new' } });
    expect(screen.queryByRole('note')).toBeNull();
  });
});
