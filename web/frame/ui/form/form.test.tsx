import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createRef } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ButtonUtility } from './ButtonUtility';
import { Checkbox, Toggle } from './Checkbox';
import { Input } from './Input';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('Input', () => {
  it.each([
    [
      'error wins over everything',
      { error: 'Required', success: true, successMessage: 'Looks good', hint: 'h' },
      'Required',
    ],
    ['success text needs success', { successMessage: 'Looks good', hint: 'Hint' }, 'Hint'],
    ['success without its text shows none', { success: true, helperText: 'Helper' }, 'Helper'],
    ['success with its text', { success: true, successMessage: 'Looks good', hint: 'Hint' }, 'Looks good'],
    ['hint wins over helperText', { hint: 'Hint', helperText: 'Helper' }, 'Hint'],
  ])('%s', (_, props, shown) => {
    render(<Input label="Symbol" {...props} />);
    const input = screen.getByLabelText('Symbol');
    const message = document.getElementById(input.getAttribute('aria-describedby') ?? '');
    expect(message?.textContent).toBe(shown);
  });

  it('marks required with "*" only and passes other properties to the input', () => {
    const ref = createRef<HTMLInputElement>();
    const onChange = vi.fn();
    render(<Input ref={ref} label="Name" required placeholder="Type" value="abc" onChange={onChange} />);
    const input = screen.getByPlaceholderText('Type') as HTMLInputElement;
    expect(screen.getByText('*')).toBeTruthy();
    expect(input.required).toBe(false);
    expect(ref.current).toBe(input);
    fireEvent.change(input, { target: { value: 'abcd' } });
    expect(onChange).toHaveBeenCalledTimes(1);
  });

  it('keeps an empty message row only when asked to', () => {
    const { container, rerender } = render(<Input aria-label="x" />);
    expect(container.querySelector('[id$="-message"]')).toBeNull();
    rerender(<Input aria-label="x" reserveMessageSpace />);
    expect(container.querySelector('[id$="-message"]')).not.toBeNull();
  });
});

describe('Checkbox', () => {
  it('uncontrolled: a click on the box or the caption toggles and reports the new value', () => {
    const onChange = vi.fn();
    render(<Checkbox label="Paper trading" hint="No real money" onChange={onChange} />);
    const box = screen.getByRole('checkbox') as HTMLInputElement;
    fireEvent.click(screen.getByText('Paper trading'));
    expect(box.checked).toBe(true);
    fireEvent.click(screen.getByText('No real money'));
    expect(box.checked).toBe(false);
    expect(onChange.mock.calls).toEqual([[true], [false]]);
  });

  it('controlled: keeps the given state after a click and reports the opposite', () => {
    const onChange = vi.fn();
    render(<Checkbox label="Agree" checked={false} onChange={onChange} />);
    const box = screen.getByRole('checkbox') as HTMLInputElement;
    fireEvent.click(box);
    expect(onChange).toHaveBeenCalledWith(true);
    expect(box.checked).toBe(false);
  });

  it('disabled: ignores clicks', () => {
    const onChange = vi.fn();
    render(<Checkbox label="Off" disabled defaultChecked onChange={onChange} />);
    fireEvent.click(screen.getByText('Off'));
    expect(onChange).not.toHaveBeenCalled();
    expect((screen.getByRole('checkbox') as HTMLInputElement).checked).toBe(true);
  });
});

describe('Toggle', () => {
  it('only the track reacts; the switch announces its state', () => {
    const onChange = vi.fn();
    const ref = createRef<HTMLButtonElement>();
    render(<Toggle ref={ref} label="Auto refresh" hint="Every minute" onChange={onChange} />);
    const toggle = screen.getByRole('switch', { name: 'Auto refresh' });
    expect(ref.current).toBe(toggle);
    fireEvent.click(screen.getByText('Auto refresh'));
    fireEvent.click(screen.getByText('Every minute'));
    expect(onChange).not.toHaveBeenCalled();
    fireEvent.click(toggle);
    expect(toggle.getAttribute('aria-checked')).toBe('true');
    expect(onChange).toHaveBeenCalledWith(true);
  });

  it('controlled and disabled', () => {
    const onChange = vi.fn();
    const { rerender } = render(<Toggle aria-label="t" checked onChange={onChange} />);
    fireEvent.click(screen.getByRole('switch'));
    expect(onChange).toHaveBeenCalledWith(false);
    expect(screen.getByRole('switch').getAttribute('aria-checked')).toBe('true');
    rerender(<Toggle aria-label="t" checked disabled onChange={onChange} />);
    fireEvent.click(screen.getByRole('switch'));
    expect(onChange).toHaveBeenCalledTimes(1);
  });
});

describe('ButtonUtility', () => {
  it('shows its tooltip 300 ms after the pointer enters, never when it leaves sooner', () => {
    vi.useFakeTimers();
    render(<ButtonUtility aria-label="Copy" icon={<svg />} tooltip="Copy symbol" />);
    const block = screen.getByRole('button', { name: 'Copy' }).parentElement!;
    fireEvent.mouseEnter(block);
    act(() => vi.advanceTimersByTime(299));
    fireEvent.mouseLeave(block);
    act(() => vi.advanceTimersByTime(1000));
    expect(screen.queryByRole('tooltip')).toBeNull();
    fireEvent.mouseEnter(block);
    act(() => vi.advanceTimersByTime(300));
    expect(screen.getByRole('tooltip').textContent).toBe('Copy symbol');
    fireEvent.mouseLeave(block);
    expect(screen.queryByRole('tooltip')).toBeNull();
  });

  it('stays usable while loading, and shows no tooltip when disabled', () => {
    vi.useFakeTimers();
    const onClick = vi.fn();
    const { rerender } = render(<ButtonUtility aria-label="Run" loading onClick={onClick} tooltip="Run" />);
    fireEvent.click(screen.getByRole('button', { name: 'Run' }));
    expect(onClick).toHaveBeenCalledTimes(1);
    rerender(<ButtonUtility aria-label="Run" disabled tooltip="Run" />);
    fireEvent.mouseEnter(screen.getByRole('button').parentElement!);
    act(() => vi.advanceTimersByTime(500));
    expect(screen.queryByRole('tooltip')).toBeNull();
  });
});
