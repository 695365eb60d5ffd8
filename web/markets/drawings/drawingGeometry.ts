// Pixel geometry of the chart drawings. Drawings live in time and price; these functions place them on the
// current time scale and price scale, which is why every result may be missing when a point is off the data.
import { LINE_DRAWING } from '../chart/chartConstants';

/** The active drawing tool; none while the chart is not being drawn on. */
export type DrawMode = 'line' | 'box' | 'pen' | null;

export interface ChartPoint {
  time: number;
  price: number;
}

export interface BoxDrawing {
  id: string;
  tMin: number;
  tMax: number;
  pMin: number;
  pMax: number;
}

export interface PenStroke {
  id: string;
  kind: 'pen';
  points: ChartPoint[];
}

export interface LineDrawingLike {
  kind: 'line';
  start: ChartPoint;
  end: ChartPoint;
}

/** The parts of lightweight-charts' time scale and candle series the geometry reads. */
export interface TimeScaleLike {
  timeToCoordinate(time: never): number | null;
}
export interface PriceSeriesLike {
  priceToCoordinate(price: number): number | null;
}

export interface PixelPoint {
  x: number;
  y: number;
}

export interface PixelSegment {
  from: PixelPoint;
  to: PixelPoint;
}

export function distanceToSegment(px: number, py: number, x1: number, y1: number, x2: number, y2: number): number {
  const dx = x2 - x1;
  const dy = y2 - y1;
  const lengthSquared = dx * dx + dy * dy;
  if (lengthSquared === 0) return Math.hypot(px - x1, py - y1);
  const u = Math.min(1, Math.max(0, ((px - x1) * dx + (py - y1) * dy) / lengthSquared));
  return Math.hypot(px - (x1 + u * dx), py - (y1 + u * dy));
}

const known = (value: number | null | undefined): value is number => value !== null && value !== undefined;

export function chartPointToPixel(
  time: number,
  price: number,
  timeScale: TimeScaleLike,
  series: PriceSeriesLike,
): PixelPoint | null {
  const x = timeScale.timeToCoordinate(time as never);
  const y = series.priceToCoordinate(price);
  return known(x) && known(y) ? { x, y } : null;
}

/** "M x y L x y …"; a point without a position breaks the stroke into subpaths. None without any segment. */
export function penStrokePath(
  points: readonly ChartPoint[],
  timeScale: TimeScaleLike,
  series: PriceSeriesLike,
): string | null {
  if (points.length === 0) return null;
  const parts: string[] = [];
  let startNext = true;
  for (const point of points) {
    const pixel = chartPointToPixel(point.time, point.price, timeScale, series);
    if (!pixel) {
      startNext = true;
      continue;
    }
    parts.push(`${startNext ? 'M' : 'L'} ${pixel.x} ${pixel.y}`);
    startNext = false;
  }
  const path = parts.join(' ').trim();
  return path.includes('L') ? path : null;
}

export function normalizeBox(t1: number, p1: number, t2: number, p2: number): Omit<BoxDrawing, 'id'> {
  const tMin = Math.min(Number(t1), Number(t2));
  let tMax = Math.max(Number(t1), Number(t2));
  const pMin = Math.min(p1, p2);
  let pMax = Math.max(p1, p2);
  if (tMax <= tMin) tMax = tMin + 1;
  if (pMax <= pMin) pMax = pMin + Math.max(Math.abs(pMin) * 1e-6, 1e-6);
  return { tMin, tMax, pMin, pMax };
}

export function boxPixelRect(
  t1: number,
  p1: number,
  t2: number,
  p2: number,
  timeScale: TimeScaleLike,
  series: PriceSeriesLike,
): { left: number; top: number; width: number; height: number } | null {
  const a = chartPointToPixel(Math.min(t1, t2), Math.min(p1, p2), timeScale, series);
  const b = chartPointToPixel(Math.max(t1, t2), Math.max(p1, p2), timeScale, series);
  if (!a || !b) return null;
  return { left: Math.min(a.x, b.x), top: Math.min(a.y, b.y), width: Math.abs(a.x - b.x), height: Math.abs(a.y - b.y) };
}

export function boxEdges(box: BoxDrawing, timeScale: TimeScaleLike, series: PriceSeriesLike): PixelSegment[] {
  const corners: [number, number][] = [
    [box.tMin, box.pMin],
    [box.tMax, box.pMin],
    [box.tMax, box.pMax],
    [box.tMin, box.pMax],
  ];
  const pixels = corners.map(([time, price]) => chartPointToPixel(time, price, timeScale, series));
  const edges: PixelSegment[] = [];
  for (let i = 0; i < 4; i += 1) {
    const from = pixels[i];
    const to = pixels[(i + 1) % 4];
    if (from && to) edges.push({ from, to });
  }
  return edges;
}

export type FoundDrawing<L extends LineDrawingLike> = L | BoxDrawing | PenStroke;

/**
 * The drawing nearest to (x, y) closer than the threshold. On equal distance strokes win over boxes, boxes
 * over lines, and earlier drawings over later ones.
 */
export function findDrawingAt<L extends LineDrawingLike>(
  lines: readonly L[],
  boxes: readonly BoxDrawing[],
  strokes: readonly PenStroke[],
  x: number,
  y: number,
  timeScale: TimeScaleLike,
  series: PriceSeriesLike,
  threshold: number = LINE_DRAWING.deleteHitThresholdPx,
): FoundDrawing<L> | null {
  let best: FoundDrawing<L> | null = null;
  let bestDistance = threshold;
  const consider = (drawing: FoundDrawing<L>, from: PixelPoint, to: PixelPoint) => {
    const distance = distanceToSegment(x, y, from.x, from.y, to.x, to.y);
    if (distance < bestDistance) {
      best = drawing;
      bestDistance = distance;
    }
  };
  for (const stroke of strokes) {
    const pixels = stroke.points.map((point) => chartPointToPixel(point.time, point.price, timeScale, series));
    for (let i = 1; i < pixels.length; i += 1) {
      const from = pixels[i - 1];
      const to = pixels[i];
      if (from && to) consider(stroke, from, to);
    }
  }
  for (const box of boxes) for (const edge of boxEdges(box, timeScale, series)) consider(box, edge.from, edge.to);
  for (const line of lines) {
    const from = chartPointToPixel(line.start.time, line.start.price, timeScale, series);
    const to = chartPointToPixel(line.end.time, line.end.price, timeScale, series);
    if (from && to) consider(line, from, to);
  }
  return best;
}
