import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { forwardRunMarketsServices } from '../hub/marketsServices';
import { RunEventLogStore } from '../../workspace';
import { RunLogPanel } from '../../workspace';
import { ForwardRunLogsPanel, forwardRunLogsEmptyMessage } from './ForwardRunLogsPanel';
import { LogLimitsNotice } from '../../workspace';

afterEach(() => {
  cleanup();
  RunEventLogStore.getState().clear();
});

const advice =
  'If your strategy can generate thousands of log lines over a long session, consider integrating a standard logging solution—such as writing structured logs to a file, sending them to a cloud log service, or using external observability—instead of relying on heavy print output.';

describe('LogLimitsNotice', () => {
  it.each([
    [
      'cloud-bulk' as const,
      [
        'This panel shows at most the most recent 500 log lines. When your bulk run produces more output, older lines are dropped from the in-app view.',
        'Your cloud runner also caps stored logs (by default up to 500 total events and 500 stdout/stderr lines). Older print output may be removed on the runner before you can reload it.',
        advice,
      ],
    ],
    [
      'local' as const,
      [
        'This panel keeps at most the most recent 500 log lines in memory. When output exceeds that limit, the oldest lines are dropped automatically.',
        advice,
      ],
    ],
  ])('%s', (variant, paragraphs) => {
    expect(LogLimitsNotice(variant)).toEqual({ title: 'About log limits', paragraphs });
  });
});

describe('the limits link of a log panel', () => {
  it.each([
    ['without rows', []],
    ['with rows', [{ id: 'a', at: '2026-01-01T00:00:00Z', level: 'info', eventType: 'x', summary: 'one' }]],
  ])('opens the notice %s and "I understand" closes it', (_, rows) => {
    render(<RunLogPanel rows={rows} logCapDisclaimerVariant="cloud-bulk" />);
    fireEvent.click(screen.getByRole('button', { name: 'About log limits?' }));
    const dialog = screen.getByRole('dialog');
    expect(dialog.textContent).toContain('About log limits');
    expect(dialog.querySelectorAll('p')).toHaveLength(3);
    fireEvent.click(screen.getByRole('button', { name: 'I understand' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('is absent without a variant', () => {
    render(<RunLogPanel rows={[]} />);
    expect(screen.queryByRole('button', { name: 'About log limits?' })).toBeNull();
  });
});

describe('ForwardRunLogsPanel', () => {
  it('shows its empty text and the local notice, then the store’s entries as they arrive', async () => {
    const { container } = render(<ForwardRunLogsPanel />);
    expect(screen.getByText(forwardRunLogsEmptyMessage)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'About log limits?' }));
    expect(screen.getByRole('dialog').querySelectorAll('p')).toHaveLength(2);
    fireEvent.click(screen.getByRole('button', { name: 'I understand' }));
    act(() => RunEventLogStore.getState().append({ id: 'e1', eventType: 'forward_started', summary: 'Started AAPL' }));
    await waitFor(() => expect(container.textContent).toContain('Started AAPL'));
    expect(screen.queryByText(forwardRunLogsEmptyMessage)).toBeNull();
    act(() => RunEventLogStore.getState().clear());
    await waitFor(() => expect(screen.getByText(forwardRunLogsEmptyMessage)).toBeTruthy());
  });

  it('draws a burst of entries once per frame, ending with the newest', async () => {
    const frames: FrameRequestCallback[] = [];
    const spy = vi.spyOn(window, 'requestAnimationFrame').mockImplementation((callback) => frames.push(callback));
    const { container } = render(<ForwardRunLogsPanel />);
    act(() => {
      for (let i = 0; i < 50; i++)
        RunEventLogStore.getState().append({ id: `b${i}`, eventType: 'stdout', summary: `burst ${i}` });
    });
    expect(frames).toHaveLength(1);
    expect(container.textContent).not.toContain('burst');
    act(() => frames.shift()!(0));
    await waitFor(() => expect(container.textContent).toContain('burst 49'));
    spy.mockRestore();
  });

  it('is what the markets’ forward-run slot receives', () => {
    expect(forwardRunMarketsServices.ForwardRunLogsPanel).toBe(ForwardRunLogsPanel);
  });
});
