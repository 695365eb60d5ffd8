// The row of controls at the top left of the main price chart: timeframe, capture, zoom, the Draw menu of the
// drawing layer, the watchlist star, fundamentals, refresh, indicators and the algo picker.
import type { MouseEvent, RefObject } from 'react';
import {
  ArrowDown2,
  Button,
  ButtonUtility,
  type ButtonUtilityProps,
  CodeIcon,
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
  joinClassNames,
  Refresh,
  Trash,
  useTheme,
  BoxToolIcon,
  CameraIcon,
  CheckIcon,
  FreeFormIcon,
  FundamentalsIcon,
  IndicatorsIcon,
  LineToolIcon,
  PencilIcon,
  ZoomInIcon,
  ZoomOutIcon,
} from '../../frame';
import { type WorkspaceBundleEntry } from '../../workspace';
import { StarFilledIcon, StarIcon } from '../data/icons';
import { QuoteStore, SymbolListStore, type SymbolEntry } from '../data/marketStores';
import { OhlcCacheStore, selectCachedBars } from '../data/ohlcCache';
import { normalizeTimeframe } from '../data/timeframes';
import type { DrawMode } from '../drawings/drawingGeometry';
import { IndicatorMenu } from '../indicators/IndicatorMenu';
import { useTradeWatchlist } from '../sidebar/TradeWatchlist';
import { isEmptyChartAsset } from '../tabs/chartTabs';
import { AlgoPickerMenu } from './AlgoPickerMenu';
import { CHART_UI, TIMEFRAME_MENU } from './chartConstants';
import { captureChartScreenshot, type ScreenshotRect } from './chartScreenshot';
import { zoomChart } from './chartTheme';
import type { ChartHandle } from './MainPriceChart';
import { useChartTabStore } from '../tabs/chartTabStore';

export const DRAW_TOOLS = [
  { mode: 'line', label: 'Line', Icon: LineToolIcon },
  { mode: 'box', label: 'Box', Icon: BoxToolIcon },
  { mode: 'pen', label: 'Free form', Icon: FreeFormIcon },
] as const;

export const CHART_TOOLBAR_ACTIONS = [
  { id: 'screenshot', label: 'Capture', Icon: CameraIcon },
  { id: 'zoomIn', label: 'Zoom in', Icon: ZoomInIcon },
  { id: 'zoomOut', label: 'Zoom out', Icon: ZoomOutIcon },
  { id: 'draw', label: 'Draw', Icon: PencilIcon },
  { id: 'indicators', label: 'Indicators', Icon: IndicatorsIcon },
  { id: 'algos', label: 'Algos', Icon: CodeIcon },
] as const;

export const WATCH_STAR_COLOR = '#a16207';

/** What the fundamentals dialog is opened with. */
export interface FundamentalsDialogRequest {
  chartTabId: string | null;
  ticker: string | null;
  fundamentalsSymbolOverride: string | null;
  companyName: string | null;
  currentPrice: number | null;
}

export interface ChartToolbarProps {
  chartRef: RefObject<ChartHandle | null>;
  screenshotRootRef?: RefObject<HTMLElement | null>;
  screenshotChartAreaRef?: RefObject<HTMLElement | null>;
  screenshotBoxRects?: readonly ScreenshotRect[];
  drawMode: DrawMode;
  setDrawMode: (mode: DrawMode) => void;
  deleteMode: boolean;
  setDeleteMode: (on: boolean) => void;
  onClearLines: () => void;
  lineStartPoint: unknown;
  onSelectIndicator: (indicatorId: string) => void;
  onSelectAlgo: (entry: WorkspaceBundleEntry) => void;
  /** The fundamentals button opens the fundamentals dialog through this. */
  onOpenFundamentals?: (request: FundamentalsDialogRequest) => void;
  onRefreshChart?: () => void;
  chartRefreshing?: boolean;
  className?: string;
}

export function drawModeTooltip({
  drawMode,
  deleteMode,
  lineStartPoint,
  defaultLabel,
}: {
  drawMode: DrawMode;
  deleteMode: boolean;
  lineStartPoint: unknown;
  defaultLabel: string;
}): string {
  const { tooltips } = CHART_UI;
  if (drawMode === 'line') return lineStartPoint ? tooltips.drawLineSecondPoint : tooltips.drawLineFirstPoint;
  if (drawMode === 'box') return tooltips.drawBoxDrag;
  if (drawMode === 'pen') return tooltips.drawPenDrag;
  if (deleteMode) return tooltips.deleteLine;
  return defaultLabel;
}

const listed = (list: readonly SymbolEntry[], symbol: string) =>
  list.some((entry) => typeof entry.symbol === 'string' && entry.symbol.trim() === symbol);

export function watchlistAssetClass(
  symbol: unknown,
  equitySymbols: readonly SymbolEntry[],
  cryptoSymbols: readonly SymbolEntry[],
): 'equity' | 'crypto' {
  const trimmed = typeof symbol === 'string' ? symbol.trim() : '';
  if (trimmed === '') return 'equity';
  if (listed(cryptoSymbols, trimmed)) return 'crypto';
  if (listed(equitySymbols, trimmed)) return 'equity';
  return trimmed.includes('/') ? 'crypto' : 'equity';
}

function useActiveTab() {
  const chartTabs = useChartTabStore((s) => s.chartTabs);
  const activeChartTabId = useChartTabStore((s) => s.activeChartTabId);
  return chartTabs.find((tab) => tab.tabId === activeChartTabId) ?? null;
}

export function WatchlistStarButton() {
  const tab = useActiveTab();
  const equitySymbols = SymbolListStore((s) => s.equitySymbols);
  const cryptoSymbols = SymbolListStore((s) => s.cryptoSymbols);
  const { isWatched, toggle } = useTradeWatchlist();
  const asset = (tab?.asset ?? '').trim();
  if (asset === '' || isEmptyChartAsset(asset)) return null;
  const assetClass = watchlistAssetClass(asset, equitySymbols, cryptoSymbols);
  const watched = isWatched(asset, assetClass);
  const Icon = watched ? StarFilledIcon : StarIcon;
  return (
    <ButtonUtility
      size="xs"
      color="secondary"
      data-watchlist-star=""
      aria-label={watched ? `Remove ${asset} from watchlist` : `Add ${asset} to watchlist`}
      tooltip={watched ? 'Remove from watchlist' : 'Add to watchlist'}
      icon={<Icon width={14} height={14} style={{ color: WATCH_STAR_COLOR }} />}
      onClick={(event: MouseEvent) => {
        event.preventDefault();
        event.stopPropagation();
        toggle(asset, assetClass);
      }}
    />
  );
}

const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

function companyNameOf(asset: string, equity: readonly SymbolEntry[], crypto: readonly SymbolEntry[]): string | null {
  const wanted = asset.toLowerCase();
  for (const list of [equity, crypto]) {
    const entry = list.find((e) => typeof e.symbol === 'string' && e.symbol.toLowerCase() === wanted);
    if (entry && typeof entry.name === 'string' && entry.name !== '') return entry.name;
  }
  return null;
}

const iconSize = 14;
const menuIconSize = 16;

type ToolbarAction = (typeof CHART_TOOLBAR_ACTIONS)[number];

/** A toolbar action's button: its icon, with its label as accessible name and tooltip. */
function ActionButton({ action, ...rest }: { action: ToolbarAction } & Omit<ButtonUtilityProps, 'icon'>) {
  return (
    <ButtonUtility
      size="xs"
      color="secondary"
      aria-label={action.label}
      tooltip={action.label}
      icon={<action.Icon size={iconSize} />}
      {...rest}
    />
  );
}

export function ChartToolbar({
  chartRef,
  screenshotRootRef,
  screenshotChartAreaRef,
  screenshotBoxRects,
  drawMode,
  setDrawMode,
  deleteMode,
  setDeleteMode,
  onClearLines,
  lineStartPoint,
  onSelectIndicator,
  onSelectAlgo,
  onOpenFundamentals,
  onRefreshChart,
  chartRefreshing = false,
  className,
}: ChartToolbarProps) {
  const tab = useActiveTab();
  const setChartTabTimeframe = useChartTabStore((s) => s.setChartTabTimeframe);
  const { theme } = useTheme();
  const asset = (tab?.asset ?? '').trim();
  const timeframe = tab?.timeframe || 'D1';
  const lastClose = OhlcCacheStore((s) => {
    const bars = selectCachedBars(s, asset, timeframe);
    return bars.length > 0 ? bars[bars.length - 1]!.c : undefined;
  });
  const quotePrice = QuoteStore((s) => s.quotes[asset]?.price);

  const selected = normalizeTimeframe(timeframe);
  const selectedLabel = TIMEFRAME_MENU.some((item) => item.key === selected) ? selected : CHART_UI.defaultTimeframeLabel;

  const act = (id: 'screenshot' | 'zoomIn' | 'zoomOut') => {
    const chart = chartRef.current?.chart;
    if (!chart) return;
    if (id === 'screenshot') {
      void captureChartScreenshot(chart, screenshotRootRef?.current ?? null, {
        chartAreaEl: screenshotChartAreaRef?.current ?? null,
        boxRects: screenshotBoxRects ?? [],
        theme,
      });
    } else {
      zoomChart(chart, id === 'zoomIn' ? 'in' : 'out');
    }
  };

  const chooseTool = (mode: DrawMode) => {
    setDrawMode(drawMode === mode ? null : mode);
    setDeleteMode(false);
  };

  const openFundamentals = () => {
    if (!onOpenFundamentals) return;
    const { equitySymbols, cryptoSymbols } = SymbolListStore.getState();
    const override = (tab?.fundamentalsSymbolOverride ?? '').trim();
    onOpenFundamentals({
      chartTabId: tab?.tabId ?? null,
      ticker: asset === '' ? null : asset,
      fundamentalsSymbolOverride: override === '' ? null : override,
      companyName: companyNameOf(asset, equitySymbols, cryptoSymbols),
      currentPrice: finite(lastClose) ? lastClose : finite(quotePrice) ? quotePrice : null,
    });
  };

  const [capture, zoomIn, zoomOut, draw, indicators, algos] = CHART_TOOLBAR_ACTIONS;
  const drawLabel = drawModeTooltip({ drawMode, deleteMode, lineStartPoint, defaultLabel: draw.label });

  return (
    <div role="toolbar" className={joinClassNames('flex items-center gap-1', className)}>
      <DropdownMenu>
        <DropdownMenuTrigger asChild>
          <Button
            variant="secondary"
            size="xs"
            aria-label={CHART_UI.labels.timeframeSwitcher}
            title={CHART_UI.labels.timeframeSwitcher}
            trailingIcon={<ArrowDown2 size={14} />}
            className="min-w-16 shrink-0 tabular-nums"
          >
            {selectedLabel}
          </Button>
        </DropdownMenuTrigger>
        <DropdownMenuContent align="start" sideOffset={CHART_UI.dropdownSideOffset} minWidth={CHART_UI.dropdownMinWidth}>
          {TIMEFRAME_MENU.map((item) => (
            <DropdownMenuItem
              key={item.key}
              onSelect={() => {
                if (tab) setChartTabTimeframe(tab.tabId, item.key);
              }}
            >
              <span className="flex w-full items-center justify-between gap-2">
                <span>{item.label}</span>
                {item.key === selected && <CheckIcon size={14} data-testid="timeframe-check" className="text-lime" />}
              </span>
            </DropdownMenuItem>
          ))}
        </DropdownMenuContent>
      </DropdownMenu>

      {[capture, zoomIn, zoomOut].map((action) => (
        <ActionButton key={action.id} action={action} onClick={() => act(action.id)} />
      ))}

      <DropdownMenu>
        <DropdownMenuTrigger asChild>
          <ButtonUtility
            size="xs"
            color={drawMode ? 'primary' : deleteMode ? 'destructive' : 'secondary'}
            aria-pressed={drawMode !== null || deleteMode}
            aria-label={draw.label}
            tooltip={drawLabel}
            icon={<draw.Icon size={iconSize} />}
          />
        </DropdownMenuTrigger>
        <DropdownMenuContent align="start" sideOffset={CHART_UI.dropdownSideOffset} minWidth={CHART_UI.dropdownMinWidth}>
          {DRAW_TOOLS.map(({ mode, label, Icon }) => (
            <DropdownMenuItem
              key={mode}
              icon={<Icon size={menuIconSize} />}
              color={drawMode === mode ? 'primary' : undefined}
              onSelect={() => chooseTool(mode)}
            >
              {label}
            </DropdownMenuItem>
          ))}
          <DropdownMenuSeparator />
          <DropdownMenuItem
            icon={<Trash size={menuIconSize} />}
            destructive={deleteMode}
            onSelect={() => {
              setDeleteMode(!deleteMode);
              setDrawMode(null);
            }}
          >
            {deleteMode ? CHART_UI.labels.cancelDelete : CHART_UI.labels.deleteLine}
          </DropdownMenuItem>
          <DropdownMenuItem
            icon={<Trash size={menuIconSize} />}
            destructive
            onSelect={() => {
              onClearLines();
              setDeleteMode(false);
              setDrawMode(null);
            }}
          >
            {CHART_UI.labels.clearAllLines}
          </DropdownMenuItem>
        </DropdownMenuContent>
      </DropdownMenu>

      <WatchlistStarButton />

      {asset !== '' && !asset.includes('/') && (
        <ButtonUtility
          size="xs"
          color="secondary"
          aria-label="Fundamentals"
          tooltip="Fundamentals"
          icon={<FundamentalsIcon size={16} />}
          onClick={openFundamentals}
        />
      )}

      {typeof onRefreshChart === 'function' && (
        <ButtonUtility
          size="xs"
          color="secondary"
          aria-label="Refresh chart data"
          tooltip="Refresh chart data"
          aria-busy={chartRefreshing}
          loading={chartRefreshing}
          disabled={chartRefreshing}
          icon={<Refresh size={16} />}
          onClick={(event: MouseEvent) => {
            event.stopPropagation();
            onRefreshChart();
          }}
        />
      )}

      <IndicatorMenu onSelectIndicator={onSelectIndicator}>
        <ActionButton action={indicators} />
      </IndicatorMenu>

      <AlgoPickerMenu onSelectAlgo={onSelectAlgo}>
        <ActionButton action={algos} />
      </AlgoPickerMenu>
    </div>
  );
}
