// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import type { LogRowData } from './logRows';
import { estimateWrappedLines, logListHeight, logRowHeight } from './logSizing';

const line = (id: string, summary: string, detail?: string): LogRowData => ({
  id,
  at: '',
  level: 'info',
  eventType: 'output',
  summary,
  ...(detail === undefined ? {} : { detail }),
});
const long = 'x'.repeat(100);
const plot: LogRowData = { kind: 'plot', id: 'p', plot: { kind: 'matplotlib', png: '' } };

describe('logRowHeight', () => {
  it.each([
    ['an expanded 100-character line, by its estimate', [line('a', long)], 'a', {}, 97],
    ['the same with a one-line detail', [line('a', long, 'short')], 'a', {}, 137],
    ['the same, collapsed', [line('a', long, 'short')], null, {}, 52],
    ['an expanded short line with a blank detail', [line('a', 'short', '   ')], 'a', {}, 52],
    ['a plot row, expanded or not', [plot], 'p', {}, 300],
    ['an index with no row', [], 'a', {}, 52],
    ['a row that is neither kind', ['text'], 'a', {}, 52],
    ['the measured height of the expanded row', [line('a', long)], 'a', { measuredHeights: new Map([['a', 180]]) }, 180],
    [
      'a measure not above 52, replaced by the estimate',
      [line('a', long)],
      'a',
      { measuredHeights: new Map([['a', 40]]) },
      97,
    ],
    [
      'a row whose overflow flag says it cannot expand',
      [line('a', long)],
      'a',
      { overflowByRowId: new Map([['a', false]]) },
      52,
    ],
    ['a short row whose flag says it overflows', [line('a', 'ab')], 'a', { overflowByRowId: new Map([['a', true]]) }, 52],
    ['a line break in the summary', [line('a', 'a\nb\nc')], 'a', {}, 82],
  ])('gives %s', (_, rows, expanded, options, height) => {
    expect(logRowHeight(rows, expanded, 0, options)).toBe(height);
  });

  it('takes a plain number as the list width', () => {
    expect(logRowHeight([line('a', long)], 'a', 0, 680)).toBe(52 + 15);
  });
});

describe('estimateWrappedLines', () => {
  it.each([
    ['', 280, 1],
    ['x'.repeat(32), 280, 1],
    ['x'.repeat(33), 280, 2],
    ['a\n\nb', 280, 3],
    ['x'.repeat(13), 10, 2],
  ])('counts %j at width %i as %i lines', (text, width, lines) => {
    expect(estimateWrappedLines(text, width)).toBe(lines);
  });
});

describe('logListHeight', () => {
  const height = window.innerHeight;
  afterEach(() => {
    window.innerHeight = height;
  });

  it.each([
    [600, 1000, {}, 270],
    [1000, 1000, {}, 360],
    [1000, 200, {}, 200],
    [600, 1000, { fill: true }, 1000],
    [600, 1000, { compact: true }, 1000],
    [600, 0, { fill: true }, 1],
  ])('in a window %i px high gives a list measured at %i px, %j, %i px', (inner, measured, options, expected) => {
    window.innerHeight = inner;
    expect(logListHeight(measured, options)).toBe(expected);
  });
});
