import { describe, expect, it } from 'vitest';
import {
  boxEdges,
  boxPixelRect,
  distanceToSegment,
  findDrawingAt,
  normalizeBox,
  penStrokePath,
  type BoxDrawing,
  type LineDrawingLike,
  type PenStroke,
} from './drawingGeometry';

// Time is x as it is; price 0 sits at y 500 and rises upward. Times from 1000 on and negative prices have
// no position, as points outside the data have none on a real chart.
const timeScale = { timeToCoordinate: (time: never) => ((time as number) < 1000 ? (time as number) : null) };
const series = { priceToCoordinate: (price: number) => (price >= 0 ? 500 - price : null) };

describe('distanceToSegment', () => {
  it.each([
    ['perpendicular foot inside', [5, 3, 0, 0, 10, 0], 3],
    ['beyond the end', [13, 4, 0, 0, 10, 0], 5],
    ['before the start', [-3, -4, 0, 0, 10, 0], 5],
    ['a point segment', [3, 4, 0, 0, 0, 0], 5],
    ['drawn right to left', [5, 3, 10, 0, 0, 0], 3],
  ] as const)('%s', (_label, [px, py, x1, y1, x2, y2], expected) => {
    expect(distanceToSegment(px, py, x1, y1, x2, y2)).toBeCloseTo(expected, 12);
  });
});

describe('boxes', () => {
  it.each([
    ['dragged down-right', [10, 200, 50, 100], { tMin: 10, tMax: 50, pMin: 100, pMax: 200 }],
    ['dragged up-left', [50, 100, 10, 200], { tMin: 10, tMax: 50, pMin: 100, pMax: 200 }],
    ['zero width and height', [10, 100, 10, 100], { tMin: 10, tMax: 11, pMin: 100, pMax: 100 + 1e-4 }],
    ['at price 0', [10, 0, 20, 0], { tMin: 10, tMax: 20, pMin: 0, pMax: 1e-6 }],
  ] as const)('normalizeBox %s', (_label, [t1, p1, t2, p2], expected) => {
    const box = normalizeBox(t1, p1, t2, p2);
    expect(box.tMin).toBe(expected.tMin);
    expect(box.tMax).toBe(expected.tMax);
    expect(box.pMin).toBe(expected.pMin);
    expect(box.pMax).toBeCloseTo(expected.pMax, 12);
    expect(box.pMax).toBeGreaterThan(box.pMin);
  });

  it('gives the same rectangle whichever way it was dragged, and none off the scale', () => {
    const rect = { left: 10, top: 300, width: 40, height: 100 };
    expect(boxPixelRect(10, 200, 50, 100, timeScale, series)).toEqual(rect);
    expect(boxPixelRect(50, 100, 10, 200, timeScale, series)).toEqual(rect);
    expect(boxPixelRect(10, 100, 2000, 200, timeScale, series)).toBeNull();
  });

  it('leaves out the edges with a corner off the scale', () => {
    const box: BoxDrawing = { id: 'b', tMin: 10, tMax: 2000, pMin: 100, pMax: 200 };
    expect(boxEdges(box, timeScale, series)).toEqual([{ from: { x: 10, y: 300 }, to: { x: 10, y: 400 } }]);
    expect(boxEdges({ ...box, tMax: 50 }, timeScale, series)).toHaveLength(4);
  });
});

describe('penStrokePath', () => {
  it.each([
    [
      'a plain stroke',
      [
        [1, 10],
        [2, 20],
        [3, 30],
      ],
      'M 1 490 L 2 480 L 3 470',
    ],
    [
      'a gap starts a new subpath',
      [
        [1, 10],
        [2, 20],
        [2000, 5],
        [3, 30],
        [4, 40],
      ],
      'M 1 490 L 2 480 M 3 470 L 4 460',
    ],
    [
      'one positioned point',
      [
        [1, 10],
        [2000, 5],
      ],
      null,
    ],
    ['nothing', [], null],
  ] as const)('%s', (_label, points, expected) => {
    expect(
      penStrokePath(
        points.map(([time, price]) => ({ time, price })),
        timeScale,
        series,
      ),
    ).toBe(expected);
  });
});

describe('findDrawingAt', () => {
  const line = (id: string, t1: number, p1: number, t2: number, p2: number) =>
    ({ id, kind: 'line', start: { time: t1, price: p1 }, end: { time: t2, price: p2 } }) as LineDrawingLike & { id: string };
  const stroke = (id: string, ...points: [number, number][]): PenStroke => ({
    id,
    kind: 'pen',
    points: points.map(([time, price]) => ({ time, price })),
  });
  const lines = [line('l1', 0, 100, 100, 100), line('l2', 0, 110, 100, 110)];
  const boxes: BoxDrawing[] = [{ id: 'b1', tMin: 200, tMax: 300, pMin: 100, pMax: 200 }];
  const strokes = [stroke('s1', [0, 100], [100, 100]), stroke('s2', [400, 50], [2000, 50], [450, 50])];
  const idAt = (x: number, y: number, threshold?: number) =>
    (findDrawingAt(lines, boxes, strokes, x, y, timeScale, series, threshold) as { id: string } | null)?.id ?? null;

  it.each([
    ['stroke over an equal line', [50, 400], 's1'],
    ['nearest wins', [50, 392], 'l2'],
    ['box edge', [250, 305], 'b1'],
    ['inside a box, far from its edges', [250, 350], null],
    ['11.9 px away', [50, 388.1], 'l2'],
    ['exactly 12 px away', [50, 378], null],
    ['a stroke segment broken by a point off the scale', [425, 450], null],
  ] as const)('%s', (_label, [x, y], expected) => {
    expect(idAt(x, y)).toBe(expected);
  });

  it('takes a given threshold and prefers earlier drawings of equal distance', () => {
    expect(idAt(50, 378, 13)).toBe('l2');
    expect(idAt(105, 395, 30)).toBe('s1');
    expect(findDrawingAt([lines[1]!, line('l3', 0, 110, 100, 110)], [], [], 50, 390, timeScale, series)).toBe(lines[1]);
  });
});
