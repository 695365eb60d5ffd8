import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { Profiler } from 'react';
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

  it.each([
    ['lines without a detail', () => false],
    ['every other line with a detail', (i: number) => i % 2 === 0],
  ])('draws the list no more for each new line than for the first: %s', (_, withDetail) => {
    let commits = 0;
    const panel = (rows: unknown[]) => (
      <Profiler id="log" onRender={() => void commits++}>
        <RunLogPanel rows={rows} />
      </Profiler>
    );
    // A shift by one line gives each place a new line, whose collapsed measures are reported (none of them
    // changes a height: no line is expanded).
    const lines = Array.from({ length: 12 }, (_, i) => row(`r${i}`, withDetail(i) ? { detail: `detail ${i}` } : {}));
    const { container, rerender } = render(panel(lines.slice(0, 5)));
    const counts: number[] = [];
    for (let shift = 1; shift <= 6; shift++) {
      const before = commits;
      rerender(panel(lines.slice(shift, shift + 5)));
      counts.push(commits - before);
    }
    expect(container.querySelectorAll('[data-log-row]').length).toBe(5);
    expect(counts).toEqual(counts.map(() => counts[0]));
  });
});
