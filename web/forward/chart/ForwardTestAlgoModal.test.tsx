import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { messageOf, refusals, typeKeyByKey } from '../../frame/ui/form/testing/numberInputTestKit';
import { bundleText } from '../hub/testing/fakeRunEnv';
import { ForwardTestAlgoModal } from './ForwardTestAlgoModal';

afterEach(() => {
  cleanup();
  localStorage.clear();
});

const script = (...names: string[]) =>
  bundleText(`from orvantelix.inputs import params\n${names.map((n) => `x = params.${n}`).join('\n')}\n`);

function deferred() {
  let resolve!: (text: string) => void;
  const promise = new Promise<string>((r) => (resolve = r));
  return { promise, resolve };
}

describe('ForwardTestAlgoModal', () => {
  it('shows only the newer bundle’s parameters when the path changes during a slow read', async () => {
    const slow = deferred();
    const fast = deferred();
    const read = vi.fn((path: string) => (path === '/a' ? slow.promise : fast.promise));
    const props = { open: true, onClose: () => {}, onApply: () => {}, readBundleText: read, isDesktopShell: () => true };
    const view = render(<ForwardTestAlgoModal {...props} algoPath="/a" />);
    expect(screen.getByText('Loading algo bundle…')).toBeTruthy();
    view.rerender(<ForwardTestAlgoModal {...props} algoPath="/b" />);
    await act(async () => fast.resolve(script('beta')));
    await act(async () => slow.resolve(script('alpha')));
    expect(screen.getByRole('group', { name: 'Script parameter beta' })).toBeTruthy();
    expect(screen.queryByRole('group', { name: 'Script parameter alpha' })).toBeNull();
  });

  it('prefills saved values over defaults, validates on Apply and hands over the settings', async () => {
    localStorage.setItem(
      'vaskel-dor-orvantelix-forward-param-defaults',
      JSON.stringify({ fast: { type: 'int', value: '5' }, slow: { type: 'int', value: '30' } }),
    );
    const onApply = vi.fn();
    render(
      <ForwardTestAlgoModal
        open
        algoPath="/a"
        savedForwardParams={{ fast: { type: 'int', value: '12' } }}
        savedTimerIntervalMs={250}
        onClose={() => {}}
        onApply={onApply}
        readBundleText={async () => script('fast', 'slow', 'note')}
        isDesktopShell={() => true}
      />,
    );
    const value = async (name: string) =>
      (await screen.findByRole('textbox', { name: `Value for ${name}` })) as HTMLInputElement;
    expect((await value('fast')).value).toBe('12');
    expect((await value('slow')).value).toBe('30');
    expect((await value('note')).value).toBe('');
    fireEvent.click(screen.getByRole('button', { name: 'Apply' }));
    expect(onApply).not.toHaveBeenCalled();
    expect(screen.getByText('Value is required.')).toBeTruthy();
    fireEvent.change(await value('note'), { target: { value: '7' } });
    expect(screen.queryByText('Value is required.')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Apply' }));
    expect(onApply).toHaveBeenCalledWith({
      forwardParams: {
        fast: { type: 'int', value: '12' },
        slow: { type: 'int', value: '30' },
        note: { type: 'int', value: '7' },
      },
      timerIntervalMs: 250,
    });
  });

  it('cannot apply outside the desktop shell or after a broken bundle', async () => {
    const props = { open: true, algoPath: '/a', onClose: () => {}, onApply: () => {} };
    const view = render(<ForwardTestAlgoModal {...props} isDesktopShell={() => false} readBundleText={async () => ''} />);
    expect(await screen.findByText('Could not load algo bundle.')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Apply' }) as HTMLButtonElement).disabled).toBe(true);
    view.unmount();
    render(<ForwardTestAlgoModal {...props} isDesktopShell={() => true} readBundleText={async () => script()} />);
    expect(await screen.findByText(/No parameters detected/)).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Apply' }) as HTMLButtonElement).disabled).toBe(false);
  });

  // Typed one key at a time, a number field keeps the text; its refusal shows on blur and Apply hands over
  // nothing, and a text that reads is handed over as read (never with keys dropped: "1.5" is not 15 ms).
  it.each<[string, string, string | null, Record<string, unknown> | undefined]>([
    ['Timer interval ms (optional)', '1,500', null, { timerIntervalMs: 1500 }],
    ['Timer interval ms (optional)', '', null, { timerIntervalMs: null }],
    ['Timer interval ms (optional)', '1.5', 'Enter a whole number.', undefined],
    ['Timer interval ms (optional)', '0', 'Enter a number greater than zero.', undefined],
    ['Timer interval ms (optional)', '25O', refusals.notNumber, undefined],
    ['Timer interval ms (optional)', '1e3', refusals.exponent, undefined],
    ['Value for fast', '0.05', 'Value must be a whole number (integer).', undefined],
    ['Value for fast', '101,25', refusals.comma, undefined],
    ['Value for fast', '1,000', null, { forwardParams: { fast: { type: 'int', value: '1,000' } } }],
  ])('%s typed %j: refusal %j, applies %j', async (label, text, refusal, applied) => {
    const onApply = vi.fn();
    render(
      <ForwardTestAlgoModal
        open
        algoPath="/a"
        savedForwardParams={{ fast: { type: 'int', value: '12' } }}
        onClose={() => {}}
        onApply={onApply}
        readBundleText={async () => script('fast')}
        isDesktopShell={() => true}
      />,
    );
    const field = async () =>
      (await screen.findByRole('textbox', { name: new RegExp(`^${label.replace(/[()]/g, '\\$&')}`) })) as HTMLInputElement;
    typeKeyByKey(await field(), text);
    fireEvent.blur(await field());
    // Without a refusal the timer shows its hint.
    const quiet = label.startsWith('Timer') ? 'When set (>0), script on_timer runs repeatedly at this interval.' : null;
    expect(messageOf(await field())).toBe(refusal ?? quiet);
    fireEvent.click(screen.getByRole('button', { name: 'Apply' }));
    if (applied === undefined) {
      expect(onApply).not.toHaveBeenCalled();
      expect((await field()).value).toBe(text);
      expect(messageOf(await field())).toBe(refusal);
    } else expect(onApply).toHaveBeenCalledWith(expect.objectContaining(applied));
  });
});
