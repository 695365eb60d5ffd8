// The market overview's treemap: rows packed by volume into a 3 × 3 grid of cells. A row that finds no
// free cell is left out rather than drawn over another tile.

export interface MarketRow {
  symbol?: unknown;
  volume?: unknown;
  change?: unknown;
  change_pct?: unknown;
  market?: unknown;
  [field: string]: unknown;
}

export interface TreemapTile extends MarketRow {
  volumeValue: number;
  changePctValue: number;
  changeValue: number;
  x: number;
  y: number;
  width: number;
  height: number;
}

const COLUMNS = 3;
const ROWS = 3;

/** Digits, "." and "-" of the text, read as the longest leading decimal number; none gives 0. */
export function parseLooseNumber(text: unknown): number {
  const kept = String(text ?? '').replace(/[^0-9.-]/g, '');
  const match = /^-?(?:\d+\.?\d*|\.\d+)/.exec(kept);
  const n = match ? Number(match[0]) : 0;
  return Number.isFinite(n) ? n : 0;
}

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));
const roundHalfUp = (value: number) => Math.floor(value + 0.5);

export function packMarketTreemap(rows: readonly MarketRow[] | unknown): TreemapTile[] {
  if (!Array.isArray(rows)) return [];
  const measured = (rows as MarketRow[]).map((row) => ({
    row,
    volumeValue: Math.max(1, parseLooseNumber(row?.volume)),
    changePctValue: parseLooseNumber(row?.change_pct),
    changeValue: parseLooseNumber(row?.change),
  }));
  measured.sort((a, b) => b.volumeValue - a.volumeValue);
  const total = measured.reduce((sum, m) => sum + m.volumeValue, 0);
  const taken = Array.from({ length: ROWS }, () => new Array<boolean>(COLUMNS).fill(false));
  const fits = (x: number, y: number, w: number, h: number) => {
    if (x + w > COLUMNS || y + h > ROWS) return false;
    for (let r = y; r < y + h; r++) for (let c = x; c < x + w; c++) if (taken[r]![c]) return false;
    return true;
  };
  const place = (w: number, h: number) => {
    for (let y = 0; y < ROWS; y++) for (let x = 0; x < COLUMNS; x++) if (fits(x, y, w, h)) return { x, y };
    return null;
  };

  const tiles: TreemapTile[] = [];
  for (const m of measured) {
    const wanted = Math.max(1, roundHalfUp((m.volumeValue / total) * COLUMNS * ROWS * 0.95));
    let width = clamp(roundHalfUp(Math.sqrt(wanted * 1.9)), 1, COLUMNS);
    let height = clamp(roundHalfUp(wanted / width), 1, ROWS);
    let spot = place(width, height);
    while (!spot) {
      if (width >= height && width > 1) width -= 1;
      else if (height > 1) height -= 1;
      else break;
      spot = place(width, height);
    }
    if (!spot) continue;
    for (let r = spot.y; r < spot.y + height; r++) for (let c = spot.x; c < spot.x + width; c++) taken[r]![c] = true;
    tiles.push({
      ...m.row,
      volumeValue: m.volumeValue,
      changePctValue: m.changePctValue,
      changeValue: m.changeValue,
      x: spot.x,
      y: spot.y,
      width,
      height,
    });
  }
  return tiles;
}

/** Grey for no change; teal up and red down, stronger up to a change of 4 %. */
export function changeToneColor(t: number): string {
  if (t === 0 || !Number.isFinite(t)) return 'hsl(210 8% 33%)';
  const e = Math.min(Math.abs(t), 4) / 4;
  const hue = t > 0 ? 170 : 343;
  return `hsl(${hue} ${62 + Math.round(e * 20)}% ${20 + Math.round(e * 26)}%)`;
}
