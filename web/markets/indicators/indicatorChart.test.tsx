// The indicator dialog, the chips, the chart series on panes and the runner that keeps them drawn.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import type { IChartApi } from 'lightweight-charts';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ActiveIndicators } from './ActiveIndicators';
import { getIndicatorDefinition } from './indicatorCatalog';
import type { IndicatorResult } from './indicatorCompute';
import { messageOf, refusals, typeKeyByKey } from '../../frame/ui/form/testing/numberInputTestKit';
import { finishIndicatorParams, IndicatorModal } from './IndicatorModal';
import { IndicatorRunner, indicatorKey, type IndicatorHost } from './indicatorRunner';
import {
  addIndicatorSeries,
  changedTailStart,
  INDICATOR_SERIES_PALETTE,
  removeIndicatorSeries,
  resolveSeriesColor,
  updateIndicatorSeries,
} from './indicatorSeries';
import { useChartTabStore } from '../tabs/chartTabStore';

afterEach(() => cleanup());

const def = (id: string) => getIndicatorDefinition(id)!;

describe('finishIndicatorParams and the field parse', () => {
  it.each([
    ['integer text', 'sma', { period: '30' }, { period: 30 }],
    ['integer from a decimal text', 'sma', { period: '7.9' }, { period: 7 }],
    ['cleared integer', 'sma', { period: '' }, { period: 20 }],
    ['no clamping', 'sma', { period: 1000 }, { period: 1000 }],
    ['decimal', 'bollinger', { mult: '2.5' }, { mult: 2.5 }],
    ['unusable decimal', 'bollinger', { mult: 'x' }, { mult: 2 }],
    ['six-digit colour trimmed', 'sma', { lineColor: ' #A1b2C3 ' }, { lineColor: '#A1b2C3' }],
    ['three-digit colour expanded', 'sma', { lineColor: '#abc' }, { lineColor: '#aabbcc' }],
    ['named colour', 'sma', { lineColor: 'red' }, { lineColor: '#2563eb' }],
    ['missing source', 'sma', { source: undefined }, { source: 'close' }],
    ['chosen source', 'sma', { source: 'hl2' }, { source: 'hl2' }],
  ])('%s', (_name, id, values, expected) => {
    expect(finishIndicatorParams(def(id), values)).toMatchObject(expected);
  });
});

describe('IndicatorModal: what is typed is what is applied', { timeout: 20_000 }, () => {
  type Row = [field: 'Std dev' | 'Length', typed: string, applied: Record<string, number> | string];
  it.each<Row>([
    ['Std dev', '0.05', { mult: 0.05 }],
    ['Std dev', '1.05', { mult: 1.05 }],
    ['Std dev', '-5', { mult: -5 }],
    ['Std dev', '1e3', refusals.exponent],
    ['Std dev', '101,25', refusals.comma],
    ['Std dev', '1,234.50', { mult: 1234.5 }],
    ['Std dev', '1O1.25', refusals.notNumber],
    ['Std dev', '0', { mult: 0 }],
    ['Std dev', '', { mult: 2 }],
    ['Std dev', '1e20', refusals.exponent],
    ['Std dev', '\u0662.\u0665', { mult: 2.5 }],
    ['Length', '14', { period: 14 }],
    ['Length', '7.9', 'Enter a whole number.'],
    ['Length', '1,000', { period: 1000 }],
    ['Length', '10000000000000000', refusals.digits],
  ])('%s typed %j', (field, typed, applied) => {
    const onApply = vi.fn();
    const onClose = vi.fn();
    render(<IndicatorModal open indicatorId="bollinger" onClose={onClose} onApply={onApply} />);
    const input = screen.getByLabelText(field) as HTMLInputElement;
    typeKeyByKey(input, typed);
    fireEvent.click(screen.getByRole('button', { name: 'Add to chart' }));
    expect(input.value).toBe(typed);
    if (typeof applied === 'string') {
      expect(onApply).not.toHaveBeenCalled();
      expect(onClose).not.toHaveBeenCalled();
      expect(messageOf(input)).toBe(applied);
    } else {
      expect(onApply).toHaveBeenCalledTimes(1);
      expect(onApply.mock.calls[0]?.[0]).toMatchObject(applied);
    }
  });
});

describe('IndicatorModal', { timeout: 20_000 }, () => {
  it('seeds the form from the stored map, applies a three-digit colour expanded and a cleared field as the default', () => {
    const onApply = vi.fn();
    const onClose = vi.fn();
    render(
      <IndicatorModal
        open
        indicatorId="sma"
        paramSeed={{ period: 50, lineColor: '#abc' }}
        applyLabel="Apply"
        onClose={onClose}
        onApply={onApply}
      />,
    );
    expect((screen.getByLabelText('Line color') as HTMLInputElement).value).toBe('#aabbcc');
    const length = screen.getByLabelText('Length') as HTMLInputElement;
    expect(length.value).toBe('50');
    fireEvent.change(length, { target: { value: '' } });
    fireEvent.click(screen.getByRole('button', { name: 'Apply' }));
    expect(onApply).toHaveBeenCalledWith({ period: 20, source: 'close', lineColor: '#aabbcc' });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('names MACD once and the others with their short name; an unknown id says so', () => {
    const { rerender } = render(<IndicatorModal open indicatorId="macd" onClose={vi.fn()} onApply={vi.fn()} />);
    expect(screen.getByRole('button', { name: 'Add to chart' })).toBeTruthy();
    expect(screen.getAllByText('MACD')).toHaveLength(1);
    rerender(<IndicatorModal open indicatorId="nope" onClose={vi.fn()} onApply={vi.fn()} />);
    expect(screen.getByText('Unknown indicator.')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Add to chart' })).toBeNull();
  });
});

describe('ActiveIndicators', { timeout: 20_000 }, () => {
  it('one chip per instance in upper case; removing the first touches index 0 only; edit hands the instance', () => {
    const removeChartTabIndicatorAt = vi.fn();
    useChartTabStore.setState({ removeChartTabIndicatorAt });
    const onRequestEdit = vi.fn();
    const list = [
      { indicatorId: 'sma', params: { period: 1000 } },
      { indicatorId: 'sma', params: {} },
      { indicatorId: 'gone', params: {} },
    ];
    render(<ActiveIndicators chartTabId="t1" indicators={list} onRequestEdit={onRequestEdit} />);
    const chips = screen.getByRole('group', { name: 'Active indicators' });
    expect(chips.textContent).toBe('SMA (1000, CLOSE)SMA (20, CLOSE)GONE');
    fireEvent.click(screen.getByRole('button', { name: 'Remove SMA (1000, close)' }));
    expect(removeChartTabIndicatorAt).toHaveBeenCalledWith('t1', 0);
    expect(onRequestEdit).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Edit SMA (20, close)' }));
    expect(onRequestEdit).toHaveBeenCalledWith(1, list[1]);
  });

  it('shows nothing without a tab or without indicators', () => {
    const { container, rerender } = render(
      <ActiveIndicators chartTabId={null} indicators={[{ indicatorId: 'sma', params: {} }]} onRequestEdit={vi.fn()} />,
    );
    expect(container.innerHTML).toBe('');
    rerender(<ActiveIndicators chartTabId="t1" indicators={[]} onRequestEdit={vi.fn()} />);
    expect(container.innerHTML).toBe('');
  });
});

// A chart that records panes, series and price-scale calls.
function fakeChart() {
  const log: unknown[][] = [];
  const panes: { index: number; range: unknown; auto: boolean | null }[] = [{ index: 0, range: null, auto: null }];
  const paneApi = (pane: (typeof panes)[number]) => ({
    paneIndex: () => panes.indexOf(pane),
    priceScale: () => ({
      setVisibleRange: (range: unknown) => void (pane.range = range),
      setAutoScale: (on: boolean) => void (pane.auto = on),
    }),
  });
  type Point = { time: number };
  const series: { kind: string; options: Record<string, unknown>; pane: number; data: Point[]; calls: string[] }[] = [];
  const chart = {
    addPane: (preserve: boolean) => {
      log.push(['addPane', preserve]);
      panes.push({ index: panes.length, range: null, auto: null });
    },
    panes: () => panes.map(paneApi),
    removePane: (index: number) => void panes.splice(index, 1),
    addSeries: (kind: { type?: string } | string, options: Record<string, unknown>, pane: number) => {
      const entry = {
        kind: typeof kind === 'string' ? kind : String(kind.type),
        options,
        pane,
        data: [] as Point[],
        calls: [] as string[],
        setData: (data: Point[]) => {
          entry.data = [...data];
          entry.calls.push(`setData ${data.length}`);
        },
        update: (point: Point) => {
          const last = entry.data.at(-1);
          if (last && point.time < last.time) throw new Error('Cannot update oldest data');
          if (last && last.time === point.time) entry.data[entry.data.length - 1] = point;
          else entry.data.push(point);
          entry.calls.push(`update ${point.time}`);
        },
        getPane: () => paneApi(panes[entry.pane]!),
      };
      series.push(entry);
      return entry;
    },
    removeSeries: (s: unknown) => void series.splice(series.indexOf(s as (typeof series)[number]), 1),
  };
  return { chart: chart as unknown as IChartApi, panes, series, log };
}

const points = (n: number, color?: string) =>
  Array.from({ length: n }, (_, i) => ({ time: i + 1, value: i, ...(color ? { color } : {}) }));

describe('indicator series', () => {
  it('an oscillator gets a pane of its own with its fixed range; an empty output gets no series', () => {
    const { chart, panes, series, log } = fakeChart();
    const rsi = addIndicatorSeries(chart, def('rsi'), { rsi: [] }, {});
    expect(log).toEqual([['addPane', true]]);
    expect(panes[1]!.range).toEqual({ from: 0, to: 100 });
    expect(rsi.seriesByKey).toEqual({});
    expect(series).toHaveLength(0);
  });

  it('MACD: two lines and the histogram on a scale of its own in one pane; colours from params or the palette', () => {
    const { chart, panes, series } = fakeChart();
    const result: IndicatorResult = { macd: points(3), signal: points(3), histogram: points(3, 'green') };
    const { seriesByKey } = addIndicatorSeries(chart, def('macd'), result, { macdColor: '#abc', signalColor: 'bad' });
    expect(Object.keys(seriesByKey)).toEqual(['macd', 'signal', 'histogram']);
    expect(series.map((s) => s.pane)).toEqual([1, 1, 1]);
    expect(series[0]!.options.color).toBe('#aabbcc');
    expect(series[1]!.options.color).toBe(INDICATOR_SERIES_PALETTE[0]);
    expect(series[2]!.options).toMatchObject({ priceScaleId: '', priceFormat: { type: 'volume' } });
    expect(panes[1]!.range).toBeNull();

    updateIndicatorSeries(seriesByKey, def('macd'), { macd: points(5), signal: [], histogram: points(4) });
    expect(series.map((s) => s.data.length)).toEqual([5, 3, 4]);

    removeIndicatorSeries(chart, [{ indicatorId: 'macd', params: {}, seriesByKey }]);
    expect(series).toHaveLength(0);
    expect(panes).toHaveLength(1);
  });

  it('a result that differs only at its end goes in point by point; an earlier change sets the whole list', () => {
    const { chart, series } = fakeChart();
    const { seriesByKey } = addIndicatorSeries(chart, def('sma'), { sma: points(4) }, {});
    const moved = (list: { time: number; value: number }[], at: number, value: number) =>
      list.map((p, i) => (i === at ? { ...p, value } : p));
    updateIndicatorSeries(seriesByKey, def('sma'), { sma: moved(points(4), 3, 9) });
    updateIndicatorSeries(seriesByKey, def('sma'), {
      sma: [...moved(points(4), 3, 9), { time: 5, value: 1 }, { time: 6, value: 2 }],
    });
    updateIndicatorSeries(seriesByKey, def('sma'), {
      sma: [...moved(points(4), 3, 9), { time: 5, value: 1 }, { time: 6, value: 2 }],
    });
    updateIndicatorSeries(seriesByKey, def('sma'), { sma: moved(points(6), 1, 7) });
    updateIndicatorSeries(seriesByKey, def('sma'), { sma: points(5) });
    expect(series[0]!.calls).toEqual(['setData 4', 'update 4', 'update 5', 'update 6', 'setData 6', 'setData 5']);
    expect(series[0]!.data).toEqual(points(5));
  });

  it.each<[string, number, { time: number; value: number }[], string[], { time: number; value: number }[]]>([
    ['the last point changed', 4, [{ time: 4, value: 9 }], ['update 4'], [...points(3), { time: 4, value: 9 }]],
    [
      'points appended',
      5,
      [
        { time: 5, value: 4 },
        { time: 6, value: 5 },
      ],
      ['update 5', 'update 6'],
      points(6),
    ],
    ['the last point as it was, one appended', 4, points(5).slice(3), ['update 5'], points(5)],
    ['nothing from that time on', 4, [], ['setData 3'], points(3)],
    [
      'the last point undefined now, a later one follows',
      4,
      [{ time: 5, value: 1 }],
      ['setData 4'],
      [...points(3), { time: 5, value: 1 }],
    ],
    [
      'two shown points covered, the earlier as it was',
      3,
      [
        { time: 3, value: 2 },
        { time: 4, value: 9 },
      ],
      ['update 4'],
      [...points(3), { time: 4, value: 9 }],
    ],
    [
      'two shown points covered, the earlier changed',
      3,
      [
        { time: 3, value: 7 },
        { time: 4, value: 3 },
      ],
      ['setData 4'],
      [...points(2), { time: 3, value: 7 }, { time: 4, value: 3 }],
    ],
  ])('a streamed tail: %s', (_name, fromTime, tail, calls, shown) => {
    const { chart, series } = fakeChart();
    const given = points(4);
    const { seriesByKey } = addIndicatorSeries(chart, def('sma'), { sma: given }, {});
    series[0]!.calls.length = 0;
    updateIndicatorSeries(seriesByKey, def('sma'), { sma: tail }, fromTime);
    expect(series[0]!.calls).toEqual(calls);
    expect(series[0]!.data).toEqual(shown);
    // The next tail is laid over what is shown now; the list the caller gave stays as it was.
    updateIndicatorSeries(seriesByKey, def('sma'), { sma: [{ time: 9, value: 1 }] }, 9);
    expect(series[0]!.data).toEqual([...shown, { time: 9, value: 1 }]);
    expect(series[0]!.calls.at(-1)).toBe('update 9');
    expect(given).toEqual(points(4));
  });

  it.each([
    ['nothing changed', points(3), points(3), 3],
    ['the last point changed', points(3), [...points(2), { time: 3, value: 5 }], 2],
    ['two points added', points(3), points(5), 3],
    ['an earlier point changed', points(3), [{ time: 1, value: 5 }, ...points(3).slice(1)], -1],
    ['the last point went', points(3), points(2), -1],
    ['the last point is undefined now, a later one follows', points(3), [...points(2), { time: 4, value: 1 }], -1],
    ['nothing shown yet', [], points(2), -1],
  ])('changedTailStart: %s', (_name, shown, next, start) => {
    expect(changedTailStart(shown, next)).toBe(start);
  });

  it('overlays stay on the price pane', () => {
    const { chart, series, log } = fakeChart();
    addIndicatorSeries(chart, def('bollinger'), { upper: points(2), middle: points(2), lower: points(2) }, {});
    expect(log).toEqual([]);
    expect(series.map((s) => s.pane)).toEqual([0, 0, 0]);
    expect(series.map((s) => s.options.color)).toEqual(INDICATOR_SERIES_PALETTE.slice(0, 3));
  });

  it.each([
    [{ c: '#123456' }, 'c', '#123456'],
    [{ c: ' #fff ' }, 'c', '#ffffff'],
    [{ c: 'rgba(1, 2, 3, 0.5)' }, 'c', 'rgba(1, 2, 3, 0.5)'],
    [{ c: 'blue' }, 'c', 'next'],
    [{ c: 7 }, 'c', 'next'],
    [{ c: '#123456' }, undefined, 'next'],
  ])('resolveSeriesColor(%j, %s) is %s', (params, key, expected) => {
    expect(resolveSeriesColor(params, key, () => 'next')).toBe(expected);
  });
});

describe('IndicatorRunner', () => {
  const bars = (n: number) => () => Array.from({ length: n }, (_, i) => ({ time: i, o: 1, h: 1, l: 1, c: 1, v: 0 }));

  function setup() {
    const computeCalls: number[] = [];
    const gates: (() => void)[] = [];
    const host: IndicatorHost = { chart: {} as IChartApi, indicatorInstances: [], appliedIndicatorsKey: null };
    const added: string[] = [];
    const runner = new IndicatorRunner(() => host, {
      compute: (_id, input) => {
        computeCalls.push(input.length);
        return new Promise((resolve) => gates.push(() => resolve({ sma: points(1) })));
      },
      add: (_chart, definition) => {
        added.push(definition.id);
        return { seriesByKey: {} };
      },
      update: vi.fn(),
      remove: vi.fn(),
    });
    const release = async () => {
      gates.shift()?.();
      await new Promise((r) => setTimeout(r, 0));
    };
    return { runner, host, computeCalls, added, release };
  }

  it('computes one run at a time and completes it; bars arriving meanwhile replace one another and only the newest runs next', async () => {
    const { runner, host, computeCalls, added, release } = setup();
    const indicators = [{ indicatorId: 'sma', params: {} }];
    const key = indicatorKey('t1', indicators);
    const ask = (n: number) => runner.request({ tabId: 't1', key, indicators, input: bars(n), barCount: n });
    ask(10);
    ask(11);
    ask(12);
    expect(computeCalls).toEqual([10]);
    await release();
    // Newer bars do not throw the running set away: it is drawn, then brought up to the newest bars.
    expect(added).toEqual(['sma']);
    expect(host.appliedIndicatorsKey).toBe(key);
    expect(computeCalls).toEqual([10, 12]);
    await release();
    await runner.idle;
    expect(added).toEqual(['sma']);
  });

  it('a run of the same list over newer bars brings every indicator up to date, however fast bars arrive', async () => {
    const { runner, host, computeCalls, release } = setup();
    const indicators = ['sma', 'ema', 'rsi'].map((indicatorId) => ({ indicatorId, params: {} }));
    const key = indicatorKey('t1', indicators);
    const updated: string[] = [];
    host.appliedIndicatorsKey = key;
    host.indicatorInstances = indicators.map((i) => ({ ...i, seriesByKey: {} }));
    (runner as unknown as { deps: { update: (s: unknown, d: { id: string }) => void } }).deps.update = (_s, d) =>
      updated.push(d.id);
    for (let n = 20; n < 26; n++) {
      runner.request({ tabId: 't1', key, indicators, input: bars(n), barCount: n });
      await release();
    }
    for (let step = 0; step < 20; step++) await release();
    await runner.idle;
    // Every run updated all three, in order; none was given up part way.
    expect(updated.length % 3).toBe(0);
    expect(updated.slice(0, 6)).toEqual(['sma', 'ema', 'rsi', 'sma', 'ema', 'rsi']);
    expect(computeCalls.at(-1)).toBe(25);
  });

  it('another list arriving mid-run ends the run without touching the chart; what is drawn stays until the new list is ready', async () => {
    const { runner, host, added, release } = setup();
    const removed = vi.fn();
    (runner as unknown as { deps: { remove: typeof removed } }).deps.remove = removed;
    host.appliedIndicatorsKey = 'old';
    host.indicatorInstances = [{ indicatorId: 'ema', params: {}, seriesByKey: {} }];
    const one = [{ indicatorId: 'sma', params: {} }];
    const two = [
      { indicatorId: 'sma', params: {} },
      { indicatorId: 'wma', params: {} },
    ];
    runner.request({ tabId: 't1', key: indicatorKey('t1', one), indicators: one, input: bars(5), barCount: 5 });
    runner.request({ tabId: 't1', key: indicatorKey('t1', two), indicators: two, input: bars(5), barCount: 5 });
    await release();
    expect(added).toEqual([]);
    await release();
    expect(removed).not.toHaveBeenCalled();
    expect(host.indicatorInstances.map((i) => i.indicatorId)).toEqual(['ema']);
    await release();
    await runner.idle;
    expect(removed).toHaveBeenCalledTimes(1);
    expect(added).toEqual(['sma', 'wma']);
    expect(host.appliedIndicatorsKey).toBe(indicatorKey('t1', two));
  });

  it('a streamed bar is computed only from the changed end, taken by update() alone, and what is drawn equals a full computation', async () => {
    const { computeIndicatorSync } = await import('./indicatorCompute');
    const walk = (n: number, lastClose?: number) =>
      Array.from({ length: n }, (_, i) => {
        const c = i === n - 1 && lastClose !== undefined ? lastClose : 100 + Math.sin(i / 5) * 3;
        return { time: 1000 + i * 60, o: c, h: c + 1, l: c - 1, c, v: 10 };
      });
    const froms: number[] = [];
    const { chart, series } = fakeChart();
    const host: IndicatorHost = { chart, indicatorInstances: [], appliedIndicatorsKey: null };
    const runner = new IndicatorRunner(() => host, {
      compute: async () => ({}),
      computeSet: async (set, input, from = 0) => {
        froms.push(from);
        return set.map(({ indicatorId, params }) => computeIndicatorSync(indicatorId, input, params, from));
      },
      add: addIndicatorSeries,
      update: updateIndicatorSeries,
      remove: removeIndicatorSeries,
    });
    const indicators = [
      { indicatorId: 'ema', params: { period: 4 } },
      { indicatorId: 'bollinger', params: { period: 6 } },
    ];
    const key = indicatorKey('t1', indicators);
    const t = (i: number) => 1000 + i * 60;
    // The full list; the changed last bar; that bar changed back and one appended; nothing for the same bars;
    // the changed last bar.
    const steps: [ReturnType<typeof walk>, string[]][] = [
      [walk(40), []],
      [walk(40, 250), [`update ${t(39)}`]],
      [walk(41), [`update ${t(39)}`, `update ${t(40)}`]],
      [walk(41), []],
      [walk(41, 90), [`update ${t(40)}`]],
    ];
    for (const [index, [list, calls]] of steps.entries()) {
      runner.request({ tabId: 't1', key, indicators, input: () => list, barCount: list.length });
      await runner.idle;
      expect(series).toHaveLength(4);
      if (index > 0) expect(series.map((s) => s.calls)).toEqual(series.map(() => calls));
      for (const s of series) s.calls.length = 0;
      indicators.forEach(({ indicatorId, params }, i) => {
        const full = computeIndicatorSync(indicatorId, list, params);
        for (const [output, drawn] of Object.entries(host.indicatorInstances[i]!.seriesByKey)) {
          expect((drawn as unknown as (typeof series)[number]).data).toEqual(full[output]);
        }
      });
    }
    expect(froms).toEqual([0, 39, 39, 40]);
  });

  it('converts the bars only for a computation, once per run', async () => {
    const { runner, host, release } = setup();
    let conversions = 0;
    const counted = (n: number) => () => {
      conversions += 1;
      return bars(n)();
    };
    runner.request({ tabId: 't1', key: indicatorKey('t1', []), indicators: [], input: counted(5), barCount: 5 });
    await runner.idle;
    expect(host.appliedIndicatorsKey).toBe(indicatorKey('t1', []));
    runner.request({ tabId: 't1', key: indicatorKey('t1', []), indicators: [], input: counted(6), barCount: 6 });
    await runner.idle;
    expect(conversions).toBe(0);
    const two = [
      { indicatorId: 'sma', params: {} },
      { indicatorId: 'sma', params: { period: 5 } },
    ];
    runner.request({ tabId: 't1', key: indicatorKey('t1', two), indicators: two, input: counted(7), barCount: 7 });
    await release();
    await release();
    await runner.idle;
    expect(conversions).toBe(1);
  });

  it('without a tab or bars removes what is drawn and forgets the key', async () => {
    const { runner, host } = setup();
    host.appliedIndicatorsKey = 'old';
    runner.request({ tabId: 't1', key: 'k', indicators: [], input: bars(0), barCount: 0 });
    await runner.idle;
    expect(host.appliedIndicatorsKey).toBeNull();
  });
});
