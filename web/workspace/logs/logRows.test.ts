import { describe, expect, it } from 'vitest';
import { formatLogTime, logEventClass, logRowMeta } from './logFormat';
import { emptyOutputRows, isPlotRow, isTextRow, nextOutputRows, outputItemsToLogRows, type OutputItem } from './logRows';

const text = (textValue: unknown, extra: Record<string, unknown> = {}) => ({
  type: 'text',
  id: 'out-1',
  ts: '12:01:02 PM',
  text: textValue,
  variant: 'default',
  ...extra,
});

describe('outputItemsToLogRows', () => {
  it.each([
    [
      'CR LF line ends',
      'a\r\nb\r\n',
      [
        ['out-1:0', 'a'],
        ['out-1:1', 'b'],
      ],
    ],
    [
      'lone CR line ends',
      'a\rb',
      [
        ['out-1:0', 'a'],
        ['out-1:1', 'b'],
      ],
    ],
    [
      'blank lines between',
      'a\n\n\nb',
      [
        ['out-1:0', 'a'],
        ['out-1:1', 'b'],
      ],
    ],
    ['a single word', 'word', [['out-1', 'word']]],
    ['one line with its line end', 'word\n', [['out-1', 'word']]],
    ['only blanks', '  \n\t \r\n', []],
    ['an empty text', '', []],
    ['a text that is not text', 42, []],
  ])('splits %s', (_, value, expected) => {
    const rows = outputItemsToLogRows([text(value)]);
    expect(rows.map((row) => [row.id, 'summary' in row ? row.summary : null])).toEqual(expected);
  });

  it('gives every IDE row the event type "output", the item time and the level of its variant', () => {
    const rows = outputItemsToLogRows([text('a\nb', { variant: 'error' }), text('c', { id: 'out-2' })]);
    expect(rows).toEqual([
      { kind: 'line', id: 'out-1:0', at: '12:01:02 PM', level: 'error', eventType: 'output', summary: 'a' },
      { kind: 'line', id: 'out-1:1', at: '12:01:02 PM', level: 'error', eventType: 'output', summary: 'b' },
      { kind: 'line', id: 'out-2', at: '12:01:02 PM', level: 'info', eventType: 'output', summary: 'c' },
    ]);
  });

  it('stamps a row without a time text with the current ISO time', () => {
    const [row] = outputItemsToLogRows([text('a', { ts: undefined })]);
    expect(row && 'at' in row && Number.isFinite(Date.parse(row.at))).toBe(true);
  });

  it('makes one plot row per plot item, keeping order, and skips what is not an item', () => {
    const plot = { kind: 'matplotlib', png: 'AAAA' };
    const rows = outputItemsToLogRows([
      null,
      'text',
      { type: 'plot', id: 7, ts: 't', plot },
      { type: 'plot', id: 'p2', plot: 'not an object' },
      { type: 'other', id: 'x', text: 'x' },
      text('after'),
    ]);
    expect(rows).toEqual([
      { kind: 'plot', id: '7', ts: 't', plot },
      { kind: 'line', id: 'out-1', at: '12:01:02 PM', level: 'info', eventType: 'output', summary: 'after' },
    ]);
    expect(outputItemsToLogRows('not a list')).toEqual([]);
  });

  it('tells plot rows from text rows', () => {
    expect([{ kind: 'plot' }, { kind: 'line' }, {}, null, 'row', []].map((row) => [isPlotRow(row), isTextRow(row)])).toEqual(
      [
        [true, false],
        [false, true],
        [false, true],
        [false, false],
        [false, false],
        [false, false],
      ],
    );
  });
});

describe('what a log row shows', () => {
  it.each([
    ['12:01:02 PM', '12:01:02 PM'],
    ['  ', '—'],
    ['', '—'],
    [undefined, '—'],
    ['5', '5'],
    ['not a time', 'not a time'],
  ])('shows the time %j as %j', (at, shown) => {
    expect(formatLogTime(at)).toBe(shown);
  });

  it('shows an ISO date-time as its 24-hour time of day', () => {
    const at = new Date(2026, 0, 2, 15, 4, 5).toISOString();
    expect(formatLogTime(at)).toMatch(/^15\D04\D05$/);
  });

  it.each([
    ['stderr', 'stderr'],
    [' STDOUT ', 'stdio'],
    ['output', 'stdio'],
    ['user_error', 'error'],
    ['bulk_forward_started', 'lifecycle'],
    ['stopped', 'lifecycle'],
    ['deps_install', 'deps'],
    ['connection', 'error'],
    ['chart_started', 'lifecycle'],
    ['tick', 'default'],
    [undefined, 'default'],
  ])('classes the event type %j as %s', (type, expected) => {
    expect(logEventClass(type)).toBe(expected);
  });

  it('cuts a long run id in the meta text and keeps it whole in the tooltip', () => {
    const runId = 'abcdefghijklmnopqrst';
    expect(logRowMeta({ symbol: 'AAPL', bundleLabel: 'Momentum', runId })).toEqual({
      text: 'AAPL · Momentum · abcdefghijkl…',
      title: `AAPL · Momentum · ${runId}`,
    });
    expect(logRowMeta({ runId: 'short' })).toEqual({ text: 'short', title: 'short' });
    expect(logRowMeta({})).toEqual({ text: '', title: '' });
  });
});

describe('nextOutputRows', () => {
  const item = (n: number, lines = 3): OutputItem =>
    n % 7 === 3
      ? { type: 'plot', id: `out-${n}`, ts: 't', plot: { kind: 'matplotlib', png: 'AA==' } }
      : {
          type: 'text',
          id: `out-${n}`,
          ts: 't',
          text: Array.from({ length: (n % lines) + 1 }, (_, i) => `item ${n} line ${i}`).join('\n'),
          variant: n % 5 === 0 ? 'error' : 'default',
        };
  const pool = Array.from({ length: 40 }, (_, n) => item(n));
  const range = (from: number, to: number) => pool.slice(from, to);

  // Each step is the next list after the one before, as the output commits them.
  it.each([
    ['appends only', [range(0, 3), range(0, 7), range(0, 12)]],
    ['appends that drop the oldest', [range(0, 10), range(4, 16), range(9, 30), range(29, 31)]],
    ['every item replaced', [range(0, 10), range(10, 20)]],
    ['a cleared output, then new lines', [range(0, 10), [], range(10, 14)]],
    [
      'errors cleared from the middle',
      [range(0, 12), range(0, 12).filter((x) => !(x.type === 'text' && x.variant === 'error'))],
    ],
    ['the newest items gone', [range(0, 12), range(0, 8), range(2, 9)]],
    ['the same items in a new list', [range(0, 10), range(0, 10)]],
    ['an item met again further on', [range(0, 6), [...range(2, 6), pool[2]!, ...range(6, 8)]]],
  ])('%s: the same rows as building them all at once', (_, steps) => {
    let state = emptyOutputRows;
    for (const items of steps) {
      state = nextOutputRows(state, items);
      expect(state.rows).toEqual(outputItemsToLogRows(items));
      expect(state.rowCounts.reduce((sum, count) => sum + count, 0)).toBe(state.rows.length);
    }
  });

  it('splits only the items it has not seen and keeps the rows of the others', () => {
    const split: string[] = [];
    const rowsOf = (x: OutputItem) => {
      split.push(x.id);
      return outputItemsToLogRows([x]);
    };
    const first = nextOutputRows(emptyOutputRows, range(0, 10), rowsOf);
    split.length = 0;
    const next = nextOutputRows(first, range(6, 13), rowsOf);
    expect(split).toEqual(['out-10', 'out-11', 'out-12']);
    const kept = first.rows.findIndex((row) => row.id.startsWith('out-6'));
    expect(next.rows[0]).toBe(first.rows[kept]);
    expect(nextOutputRows(next, next.items, rowsOf)).toBe(next);
  });
});
