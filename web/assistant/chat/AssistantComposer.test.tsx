import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FileMentionOption } from '../core/mentions';
import { AssistantComposer, autoContinueTooltip, type AssistantComposerProps } from './AssistantComposer';
import type { DraftAttachment } from './chatStore';

afterEach(cleanup);
// Animation frames run when the test says so, after React has rendered.
let frames: FrameRequestCallback[] = [];
beforeEach(() => {
  frames = [];
  vi.spyOn(window, 'requestAnimationFrame').mockImplementation((callback) => frames.push(callback));
});
const flushFrames = () =>
  act(() => {
    for (const callback of frames.splice(0)) callback(0);
  });

const options: FileMentionOption[] = [
  { tabId: 'a', path: 'alpha.py', title: 'alpha.py' },
  { tabId: 'b', path: 'signals/beta.py', title: 'beta.py', folderLabel: 'signals' },
  { tabId: 'c', path: 'signals/gamma.py', title: 'gamma.py', folderLabel: 'signals' },
];

/** The composer with its text held by a small owner, as the chat controller holds it. */
function Owner(props: Partial<AssistantComposerProps> & { initial?: string }) {
  const [text, setText] = useState(props.initial ?? '');
  return (
    <AssistantComposer
      value={text}
      onChange={setText}
      onSend={vi.fn()}
      canSend={() => text.trim() !== ''}
      onAddFiles={vi.fn()}
      onRemoveAttachment={vi.fn()}
      fileMentionOptions={options}
      {...props}
    />
  );
}

function setup(props: Partial<AssistantComposerProps> & { initial?: string } = {}) {
  const handlers = { onSend: vi.fn(), onAddFiles: vi.fn(), onRemoveAttachment: vi.fn() };
  render(<Owner {...handlers} {...props} />);
  return handlers;
}

const box = () => screen.getByLabelText('Message input') as HTMLTextAreaElement;
const type = (text: string, caret = text.length) => {
  fireEvent.change(box(), { target: { value: text, selectionStart: caret, selectionEnd: caret } });
};
const key = (name: string, init: Partial<KeyboardEventInit> = {}) => {
  const notPrevented = fireEvent.keyDown(box(), { key: name, ...init });
  fireEvent.keyUp(box(), { key: name, ...init });
  return notPrevented;
};
const rows = () => screen.queryAllByRole('option');
const highlighted = () => rows().find((row) => row.getAttribute('aria-selected') === 'true')?.textContent;

describe('sending', () => {
  it.each([
    ['Shift+Enter with text', 'hello', true],
    ['Shift+Enter without text', '   ', false],
  ])('%s', (_name, text, sends) => {
    const { onSend } = setup({ initial: text });
    expect(key('Enter', { shiftKey: true })).toBe(false);
    expect(onSend).toHaveBeenCalledTimes(sends ? 1 : 0);
  });

  it('plain Enter keeps its own effect; the Send button submits', () => {
    const { onSend } = setup({ initial: 'hi' });
    expect(key('Enter')).toBe(true);
    expect(onSend).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Send' }));
    expect(onSend).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('button', { name: 'Send' }).getAttribute('title')).toBe('Send (Shift+Enter)');
  });

  it('a disabled composer sends nothing and disables the box, the attach button and the mode menu', () => {
    const { onSend } = setup({ initial: 'hi', disabled: true, onConnectModels: vi.fn() });
    key('Enter', { shiftKey: true });
    expect(onSend).not.toHaveBeenCalled();
    for (const name of ['Send', 'Attach files', 'Assistant mode']) {
      expect((screen.getByRole('button', { name }) as HTMLButtonElement).disabled).toBe(true);
    }
    expect(box().disabled).toBe(true);
    expect((screen.getByRole('checkbox', { name: 'Auto' }) as HTMLInputElement).disabled).toBe(true);
    expect((screen.getByRole('button', { name: 'Connect model' }) as HTMLButtonElement).disabled).toBe(false);
  });
});

describe('the mention menu', () => {
  it.each([
    ['a bare "@"', '@', 3],
    ['a query', 'see @sig', 2],
    ['"@" after a blank', 'mail me @', 3],
  ])('%s opens it', (_name, text, count) => {
    setup();
    type(text);
    expect(box().getAttribute('aria-expanded')).toBe('true');
    expect(rows()).toHaveLength(count);
    expect(screen.getByRole('listbox', { name: 'Reference a workspace file' })).toBeTruthy();
  });

  it.each([
    ['after a letter', 'me@'],
    ['after a digit', '1@'],
    ['after an underscore', 'a_@'],
    ['after a dot', 'x.@'],
    ['a blank after the query', '@alp '],
  ])('no menu %s', (_name, text) => {
    setup();
    type(text);
    expect(box().getAttribute('aria-expanded')).toBe('false');
  });

  it.each([
    ['the workspace is loading', { workspaceReady: false }],
    ['there are no files', { fileMentionOptions: [] }],
  ])('stays closed while %s', (_name, props) => {
    setup(props);
    type('@');
    expect(rows()).toHaveLength(0);
  });

  it('arrows wrap around and Enter inserts the highlighted path, keeping the text after the caret', () => {
    const { onSend } = setup();
    type('look at @ please', 9);
    expect(highlighted()).toBe('alpha.py');
    key('ArrowUp');
    expect(highlighted()).toBe('signals/gamma.pysignals');
    key('ArrowDown');
    expect(highlighted()).toBe('alpha.py');
    key('ArrowDown');
    expect(key('Enter', { shiftKey: true })).toBe(false);
    expect(onSend).not.toHaveBeenCalled();
    expect(box().value).toBe('look at @signals/beta.py  please');
    flushFrames();
    expect(document.activeElement).toBe(box());
    expect(box().selectionStart).toBe('look at @signals/beta.py '.length);
    expect(rows()).toHaveLength(0);
  });

  it('Tab inserts too, a click inserts, and the pointer moves the highlight', () => {
    setup();
    type('@gam');
    key('Tab');
    expect(box().value).toBe('@signals/gamma.py ');
    type('@signals/gamma.py @');
    fireEvent.mouseEnter(rows()[1]!);
    expect(highlighted()).toBe('signals/beta.pysignals');
    fireEvent.click(rows()[1]!);
    expect(box().value).toBe('@signals/gamma.py @signals/beta.py ');
  });

  it('with no row matching: Enter is a new line, Shift+Enter does nothing, Escape closes', () => {
    const { onSend } = setup({ initial: 'x' });
    type('x @zzz');
    expect(screen.getByText('No matching files')).toBeTruthy();
    expect(key('Enter')).toBe(true);
    expect(key('Enter', { shiftKey: true })).toBe(false);
    expect(onSend).not.toHaveBeenCalled();
    expect(key('Escape')).toBe(false);
    expect(box().getAttribute('aria-expanded')).toBe('false');
  });

  it('a narrower query moves the highlight to the last matching row', () => {
    setup();
    type('@');
    key('ArrowDown');
    key('ArrowDown');
    expect(highlighted()).toBe('signals/gamma.pysignals');
    type('@alp');
    expect(highlighted()).toBe('alpha.py');
  });
});

function file(name: string, typeName = 'text/plain') {
  return new File(['x'], name, { type: typeName });
}

describe('attachments', () => {
  const drafts: DraftAttachment[] = [
    { id: 'd1', file: file('chart.png', 'image/png'), isImage: true, objectUrl: 'blob:chart' },
    { id: 'd2', file: file('a-very-long-file-name-for-data.csv'), isImage: false, objectUrl: null },
  ];

  it('shows chips with thumbnails; remove stays usable while disabled', () => {
    const { onRemoveAttachment } = setup({ draftAttachments: drafts, disabled: true });
    const list = screen.getByRole('list', { name: 'Files to send' });
    expect(list.querySelectorAll('img')).toHaveLength(1);
    expect(screen.getByTitle('a-very-long-file-name-for-data.csv')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Remove a-very-long-file-name-for-data.csv' }));
    expect(onRemoveAttachment).toHaveBeenCalledWith('d2');
  });

  it('no chip row without drafts', () => {
    setup();
    expect(screen.queryByRole('list', { name: 'Files to send' })).toBeNull();
  });

  it('takes pasted files, or file items, and leaves a text paste alone', () => {
    const { onAddFiles } = setup();
    const png = file('shot.png', 'image/png');
    expect(fireEvent.paste(box(), { clipboardData: { files: [png], items: [] } })).toBe(false);
    const item = { kind: 'file', getAsFile: () => png };
    const none = { kind: 'file', getAsFile: () => null };
    expect(fireEvent.paste(box(), { clipboardData: { files: [], items: [none, item] } })).toBe(false);
    expect(fireEvent.paste(box(), { clipboardData: { files: [], items: [{ kind: 'string' }] } })).toBe(true);
    expect(onAddFiles.mock.calls).toEqual([[[png]], [[png]]]);
  });

  it('counts drag depth over children and takes drops, also while disabled', () => {
    const { onAddFiles } = setup({ disabled: true });
    const frame = screen.getByTestId('composer-frame');
    fireEvent.dragEnter(frame);
    fireEvent.dragEnter(box());
    fireEvent.dragLeave(box());
    expect(frame.dataset.dragging).toBe('true');
    fireEvent.dragLeave(frame);
    fireEvent.dragLeave(frame);
    expect(frame.dataset.dragging).toBeUndefined();
    fireEvent.dragEnter(frame);
    const dropped = file('drop.txt');
    fireEvent.drop(frame, { dataTransfer: { files: [dropped] } });
    expect(frame.dataset.dragging).toBeUndefined();
    expect(onAddFiles).toHaveBeenCalledWith([dropped]);
  });

  it('the chooser passes its files and empties itself, so the same file can be chosen again', () => {
    const { onAddFiles } = setup();
    const input = screen.getByTestId('composer-file-input') as HTMLInputElement;
    const chosen = file('same.py');
    for (let i = 0; i < 2; i += 1) {
      Object.defineProperty(input, 'files', { value: [chosen], configurable: true });
      fireEvent.change(input);
    }
    expect(onAddFiles.mock.calls).toEqual([[[chosen]], [[chosen]]]);
    expect(input.value).toBe('');
  });
});

describe('the lower row', () => {
  it('is left out without "Connect model"', () => {
    setup();
    expect(screen.queryByRole('button', { name: 'Connect model' })).toBeNull();
    expect(screen.queryByText('Not connected')).toBeNull();
  });

  it.each([
    ['agent', false, true, false],
    ['agent', true, true, true],
    ['chat', true, false, true],
    ['plan', false, false, false],
  ] as const)('mode %s, running %s: Auto %s, Stop %s', (mode, running, auto, stop) => {
    setup({ onConnectModels: vi.fn(), assistantMode: mode, agentRunning: running, onStopAgent: vi.fn() });
    expect(screen.queryByRole('checkbox', { name: 'Auto' }) !== null).toBe(auto);
    expect(screen.queryByRole('button', { name: 'Stop' }) !== null).toBe(stop);
  });

  it('shows the badge, picks modes, toggles Auto, stops and connects', () => {
    const handlers = {
      onConnectModels: vi.fn(),
      onAssistantModeChange: vi.fn(),
      onAgentAutoContinueChange: vi.fn(),
      onStopAgent: vi.fn(),
    };
    setup({ ...handlers, connectedModelName: 'Anthropic (Claude) · Claude Sonnet 4', agentRunning: true });
    expect(screen.getByTitle('Anthropic (Claude) · Claude Sonnet 4').textContent).toBe(
      'Anthropic (Claude) · Claude Sonnet 4',
    );
    const mode = screen.getByRole('button', { name: 'Assistant mode' });
    expect([mode.textContent, mode.getAttribute('title')]).toEqual(['Agent', 'Create and edit workspace files']);
    fireEvent.click(mode);
    fireEvent.click(screen.getByRole('menuitemradio', { name: 'Plan' }));
    expect(handlers.onAssistantModeChange).toHaveBeenCalledWith('plan');
    expect(screen.getByRole('menuitemradio', { name: 'Plan' })).toBeTruthy();
    expect(screen.getByTitle(autoContinueTooltip)).toBeTruthy();
    fireEvent.click(screen.getByRole('checkbox', { name: 'Auto' }));
    expect(handlers.onAgentAutoContinueChange).toHaveBeenCalledWith(false);
    fireEvent.click(screen.getByRole('button', { name: 'Stop' }));
    fireEvent.click(screen.getByRole('button', { name: 'Connect model' }));
    expect(handlers.onStopAgent).toHaveBeenCalledTimes(1);
    expect(handlers.onConnectModels).toHaveBeenCalledTimes(1);
  });

  it('without a model name the badge reads "Not connected"', () => {
    setup({ onConnectModels: vi.fn() });
    expect(screen.getByTitle('No API key saved').textContent).toBe('Not connected');
  });

  it('an unknown mode shows "Agent" with the plain tooltip', async () => {
    setup({ onConnectModels: vi.fn(), assistantMode: 'other' as never });
    const mode = screen.getByRole('button', { name: 'Assistant mode' });
    await act(async () => undefined);
    expect([mode.textContent, mode.getAttribute('title')]).toEqual(['Agent', 'Assistant mode']);
  });
});
