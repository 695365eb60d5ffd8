import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { RunLogPanel } from './RunLogPanel';

afterEach(cleanup);

const row = (id: string, extra: Record<string, unknown> = {}) => ({
  id,
  at: '2026-01-02T10:00:00Z',
  level: 'info',
  eventType: 'stdout',
  summary: `line ${id}`,
  ...extra,
});

describe('RunLogPanel', () => {
  it.each([
    [
      'its default text',
      undefined,
      'No log lines yet. Open this tab while a job is running to stream events from the runner.',
    ],
    ['the caller’s text', 'Nothing yet.', 'Nothing yet.'],
  ])('shows %s without rows', (_, emptyMessage, text) => {
    render(<RunLogPanel rows={[]} emptyMessage={emptyMessage} logCapDisclaimerVariant="local" />);
    expect(screen.getByText(text)).toBeTruthy();
  });

  it('draws line rows, plot rows, and nothing for what is neither', () => {
    const { container } = render(
      <RunLogPanel
        rows={[row('a'), { kind: 'plot', id: 'p', plot: { kind: 'matplotlib', png: 'iVBOR\u0000"x' } }, 'junk', row('b')]}
      />,
    );
    expect([...container.querySelectorAll('[data-log-row]')].map((node) => node.getAttribute('data-log-row'))).toEqual([
      'a',
      'b',
    ]);
    expect(container.querySelector('img')?.getAttribute('src')).toBe('data:image/png;base64,iVBORx');
    expect(container.querySelectorAll('[role="listitem"]').length).toBe(3);
  });

  it('expands one row at a time, and collapses the expanded row on its own toggle', () => {
    const { container } = render(
      <RunLogPanel rows={[row('a', { detail: 'more about a' }), row('b', { detail: 'more about b' }), row('c')]} />,
    );
    const expanded = () =>
      [...container.querySelectorAll('[data-expanded]')].map((node) => node.getAttribute('data-log-row'));
    const toggles = () => screen.getAllByRole('button', { name: /log line$/ });
    expect(toggles().map((button) => button.getAttribute('aria-label'))).toEqual(['Expand log line', 'Expand log line']);
    fireEvent.click(toggles()[0] as HTMLElement);
    expect(expanded()).toEqual(['a']);
    expect(screen.getByText('more about a')).toBeTruthy();
    fireEvent.click(screen.getAllByRole('button', { name: 'Expand log line' })[0] as HTMLElement);
    expect(expanded()).toEqual(['b']);
    expect(screen.queryByText('more about a')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Collapse log line' }));
    expect(expanded()).toEqual([]);
  });

  it('draws a collapsed line from its first characters only', () => {
    const huge = 'x'.repeat(100_000);
    const { container } = render(<RunLogPanel rows={[row('a', { summary: huge })]} />);
    expect(container.querySelector('[data-log-row="a"]')?.textContent?.length).toBeLessThan(5_000);
  });
});
