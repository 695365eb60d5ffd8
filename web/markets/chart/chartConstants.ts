// Layout and interaction constants of the candle charts, their toolbar and drawing layer. Fixed tables:
// nothing changes them at run time.

/** The main price chart asks for older bars when its visible range starts at or below this logical index. */
export const LOAD_MORE_THRESHOLD = 10;

export const CHART_LAYOUT = {
  barSpacing: 10,
  rightOffset: 12,
  rightPriceScaleMargins: { top: 0.1, bottom: 0.4 },
  volumePriceScaleMargins: { top: 0.7, bottom: 0 },
} as const;

export const LINE_DRAWING = {
  mode: 'line',
  seriesLineWidth: 2,
  lastPriceAnimation: 0,
  priceLineVisible: false,
  deleteHitThresholdPx: 12,
} as const;

export const BOX_DRAWING = { mode: 'box' } as const;

export const PEN_DRAWING = { mode: 'pen', minSampleDistancePx: 2 } as const;

export const CHART_KEYS = { escape: 'Escape' } as const;

export const CHART_UI = {
  zoomStep: 2,
  minBarSpacing: 4,
  maxBarSpacing: 24,
  defaultBarSpacing: CHART_LAYOUT.barSpacing,
  dropdownMinWidth: 140,
  dropdownSideOffset: 6,
  screenshot: {
    defaultFilenamePrefix: 'chart',
    extension: 'png',
    filterName: 'PNG',
    filters: [{ name: 'PNG', extensions: ['png'] }],
    mimeType: 'image/png',
    dataUrlMimePrefix: /^data:image\/\w+;base64,/,
  },
  tooltips: {
    drawLineFirstPoint: 'Click first point to start line (Esc to cancel)',
    drawLineSecondPoint: 'Click second point to complete line (Esc to cancel)',
    drawBoxDrag: 'Drag to draw a box (Esc to cancel)',
    drawPenDrag: 'Drag to draw freehand (Esc to cancel)',
    deleteLine: 'Click a line, box, or stroke to delete (Esc to cancel)',
  },
  labels: {
    deleteLine: 'Delete line',
    cancelDelete: 'Cancel delete',
    clearAllLines: 'Clear all lines',
    timeframeSwitcher: 'Timeframe',
  },
  defaultTimeframeLabel: '1D',
} as const;

/** The timeframe menu: broker timeframe codes (what a tab stores once picked) and their labels, in order. */
export const TIMEFRAME_MENU: ReadonlyArray<{ key: string; label: string }> = [
  { key: '1Min', label: '1 Minute' },
  { key: '5Min', label: '5 Minutes' },
  { key: '15Min', label: '15 Minutes' },
  { key: '30Min', label: '30 Minutes' },
  { key: '1Hour', label: '1 Hour' },
  { key: '4Hour', label: '4 Hours' },
  { key: '1D', label: 'Daily' },
  { key: '1Week', label: 'Weekly' },
];
