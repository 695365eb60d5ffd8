// The trading view's symbols sidebar: the broker's equity and crypto lists and the watchlist, drawn as
// windowed lists whose quotes are loaded only for the leading rows and the rows on screen.

import {
  createContext,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useState,
  type CSSProperties,
  type ReactNode,
} from 'react';
import { List, type RowComponentProps } from 'react-window';
import {
  Button,
  CloseIcon,
  Input,
  Refresh,
  SearchNormal1,
  SidebarLeft,
  SidebarRight,
  Tabs,
  useDebouncedCallback,
  useDebouncedValue,
  useElementSize,
  formatDollarDecimal,
} from '../../frame';
import { useSymbolList, useSymbolQuotes } from '../data/hooks';
import { StarFilledIcon, StarIcon } from '../data/icons';
import { QuoteStore, type Quote } from '../data/marketStores';
import { DuplicateTabDialog } from '../tabs/DuplicateTabDialog';
import { activateChartTab, openSymbolInChartTab } from '../tabs/showSymbol';
import {
  OVERSCAN,
  QUOTE_DELAY_MS,
  RANGE_DEBOUNCE_MS,
  ROW_HEIGHT,
  SEARCH_DEBOUNCE_MS,
  filterRows,
  quoteRequestRows,
  rowClickAction,
  sortAndFilterSymbols,
  type PanelRow,
  type RowRange,
} from './symbolPanels';
import { useTradeWatchlist } from './TradeWatchlist';
import { useChartTabStore } from '../tabs/chartTabStore';

export interface SymbolsSidebarState {
  isExpanded: boolean;
  toggle(): void;
}

const SymbolsSidebarContext = createContext<SymbolsSidebarState | null>(null);

/** The expanded state of the trade page's symbol panel. */
export function SymbolsSidebarProvider({ children }: { children?: ReactNode }) {
  const [isExpanded, setExpanded] = useState(true);
  const toggle = useCallback(() => setExpanded((open) => !open), []);
  const value = useMemo(() => ({ isExpanded, toggle }), [isExpanded, toggle]);
  return <SymbolsSidebarContext.Provider value={value}>{children}</SymbolsSidebarContext.Provider>;
}

export function useSymbolsSidebar(): SymbolsSidebarState {
  const state = useContext(SymbolsSidebarContext);
  if (state === null) throw new Error('useSymbolsSidebar must be used within SymbolsSidebarProvider');
  return state;
}

type AssetType = 'equity' | 'crypto';
const assetTypeOf = (value: unknown, fallback: AssetType): AssetType =>
  value === 'equity' || value === 'crypto' ? value : fallback;
const textOf = (value: unknown) => (value === undefined || value === null ? '' : String(value));

interface SymbolRowProps {
  symbols: PanelRow[];
  getQuotes(): Record<string, Quote | number>;
  quotesLoading: boolean;
  onSymbolClick(symbol: string): void;
  listAssetType?: AssetType;
  quoteCount: number;
}

export function SymbolRow({
  index,
  style,
  symbols,
  getQuotes,
  quotesLoading,
  onSymbolClick,
  listAssetType = 'equity',
}: SymbolRowProps & { index: number; style: CSSProperties }) {
  const { isWatched, toggle } = useTradeWatchlist();
  const entry = symbols[index];
  // Each row follows its own quote, so a live price shows at once without drawing the whole list again.
  const liveQuote = QuoteStore((state) => (entry ? state.quotes[textOf(entry.symbol)] : undefined));
  if (!entry) return null;
  const symbol = textOf(entry.symbol);
  const name = textOf(entry.name);
  const assetType = assetTypeOf(entry.assetType, listAssetType);
  const quote = liveQuote ?? getQuotes()[symbol];
  const price = typeof quote === 'number' ? quote : quote && typeof quote === 'object' ? quote.price : null;
  const known = typeof price === 'number';
  const watched = isWatched(symbol, assetType);
  const star = () => toggle(symbol, assetType);
  return (
    <div style={style} className="px-1 py-0.5" data-testid="symbol-row">
      <div className="flex h-full flex-col justify-center rounded-md px-2 hover:bg-[var(--color-bg-hover,rgba(255,255,255,0.05))]">
        <div className="flex items-center gap-2">
          <span
            role="button"
            tabIndex={0}
            aria-label={watched ? `Remove ${symbol} from watchlist` : `Add ${symbol} to watchlist`}
            title={watched ? 'Remove from watchlist' : 'Add to watchlist'}
            className="cursor-pointer"
            style={{ color: '#a16207' }}
            onClick={(event) => {
              event.stopPropagation();
              star();
            }}
            onKeyDown={(event) => {
              if (event.key === 'Enter' || event.key === ' ') {
                event.preventDefault();
                event.stopPropagation();
                star();
              }
            }}
          >
            {watched ? <StarFilledIcon width={14} height={14} /> : <StarIcon width={14} height={14} />}
          </span>
          <button
            type="button"
            title={name}
            className="flex min-w-0 flex-1 items-center justify-between gap-2 border-0 bg-transparent p-0 text-left"
            onClick={() => onSymbolClick(symbol)}
          >
            <span className="truncate text-base font-medium text-[var(--color-text-primary)]">{symbol}</span>
            {quotesLoading && !known ? (
              <span
                role="status"
                aria-label="Loading quote"
                className="inline-block h-3 w-3 animate-spin rounded-full border-2 border-current border-t-transparent text-[var(--color-text-tertiary)]"
              />
            ) : (
              <span
                data-testid="symbol-price"
                className={`min-w-[3rem] text-right text-sm tabular-nums ${known ? 'text-[var(--color-success)]' : 'text-[var(--color-text-secondary)]'}`}
              >
                {formatDollarDecimal(known ? price : null)}
              </span>
            )}
          </button>
        </div>
        {name !== '' ? (
          <button
            type="button"
            title={name}
            className="truncate border-0 bg-transparent p-0 pl-6 text-left text-xs text-[var(--color-text-tertiary)]"
            onClick={() => onSymbolClick(symbol)}
          >
            {name}
          </button>
        ) : null}
      </div>
    </div>
  );
}
SymbolRow.displayName = 'SymbolRow';

/** The windowed list's row: the list's own row props are not passed on. */
function WindowRow({ ariaAttributes: _aria, ...props }: RowComponentProps<SymbolRowProps>) {
  return <SymbolRow {...props} />;
}

type Question = { symbol: string; timeframe: string; variant: 'active-tab' | 'other-tab'; tabId?: string };

/** The row click: open the symbol, or ask first when a tab already shows it. */
function useRowClick() {
  const [question, setQuestion] = useState<Question | null>(null);
  const onSymbolClick = useCallback((symbol: string) => {
    const { chartTabs, activeChartTabId } = useChartTabStore.getState();
    const action = rowClickAction(symbol, chartTabs, activeChartTabId);
    if (action.kind === 'none') return;
    if (action.kind === 'open') {
      void openSymbolInChartTab(action.symbol, action.timeframe).catch(() => undefined);
      return;
    }
    setQuestion({
      symbol: action.symbol,
      timeframe: action.timeframe,
      variant: action.variant,
      tabId: 'tabId' in action ? action.tabId : undefined,
    });
  }, []);
  const dialog = (
    <DuplicateTabDialog
      open={question !== null}
      variant={question?.variant ?? 'other-tab'}
      symbol={question?.symbol ?? ''}
      onClose={() => setQuestion(null)}
      onGoToExisting={() => {
        if (question?.variant === 'other-tab' && question.tabId)
          void activateChartTab(question.tabId).catch(() => undefined);
      }}
      onOpenNew={async () => {
        if (question) await openSymbolInChartTab(question.symbol, question.timeframe).catch(() => undefined);
      }}
    />
  );
  return { onSymbolClick, dialog };
}

/** What every list panel keeps: the search, its debounced form, the list's size and rows, the row click. */
function usePanelView() {
  const [search, setSearch] = useState('');
  const debounced = useDebouncedValue(search, SEARCH_DEBOUNCE_MS);
  const [sizeRef, size] = useElementSize<HTMLDivElement>(226, 300);
  const [range, setRange] = useState<RowRange>({ start: 0, stop: 0 });
  // Range reports are taken over after a pause, and reset whenever the debounced search changes.
  const onRange = useDebouncedCallback((next: RowRange) => setRange(next), RANGE_DEBOUNCE_MS);
  useEffect(() => setRange({ start: 0, stop: 0 }), [debounced]);
  const { onSymbolClick, dialog } = useRowClick();
  return { search, setSearch, debounced, sizeRef, size, range, onRange, onSymbolClick, dialog };
}

type PanelView = ReturnType<typeof usePanelView>;

interface PanelFrameProps {
  view: PanelView;
  placeholder: string;
  rows: PanelRow[];
  message: string | null;
  quotesLoading: boolean;
  listAssetType: AssetType;
  refreshing: boolean;
  onRefresh(): void;
}

function PanelFrame({
  view,
  placeholder,
  rows,
  message,
  quotesLoading,
  listAssetType,
  refreshing,
  onRefresh,
}: PanelFrameProps) {
  const quoteCount = QuoteStore((state) => Object.keys(state.quotes).length);
  const getQuotes = useCallback(() => QuoteStore.getState().quotes, []);
  const rowProps = useMemo(
    () => ({ symbols: rows, getQuotes, quotesLoading, onSymbolClick: view.onSymbolClick, listAssetType, quoteCount }),
    [rows, getQuotes, quotesLoading, view.onSymbolClick, listAssetType, quoteCount],
  );
  return (
    <>
      <div className="flex min-h-0 flex-1 flex-col gap-2">
        <Input
          inputSize="sm"
          placeholder={placeholder}
          aria-label={placeholder}
          value={view.search}
          onChange={(event) => view.setSearch(event.target.value)}
          leadingIcon={<SearchNormal1 size={16} />}
          trailingButton={
            view.search !== '' ? (
              <button
                type="button"
                aria-label="Clear search"
                className="border-0 bg-transparent p-0"
                onClick={() => view.setSearch('')}
              >
                <CloseIcon />
              </button>
            ) : undefined
          }
        />
        <div ref={view.sizeRef} className="min-h-0 flex-1">
          {message !== null ? (
            <p className="py-6 text-center text-sm text-[var(--color-text-tertiary)]">{message}</p>
          ) : (
            <List
              rowComponent={WindowRow}
              rowCount={rows.length}
              rowHeight={ROW_HEIGHT}
              rowProps={rowProps}
              overscanCount={OVERSCAN}
              defaultHeight={view.size.height}
              style={{ height: view.size.height, width: view.size.width }}
              onRowsRendered={(visible) => view.onRange({ start: visible.startIndex, stop: visible.stopIndex })}
            />
          )}
        </div>
        <Button
          variant="secondary"
          size="sm"
          fullWidth
          icon={<Refresh size={16} />}
          isLoading={refreshing}
          onClick={onRefresh}
        >
          Refresh
        </Button>
      </div>
      {view.dialog}
    </>
  );
}

export function SymbolListPanel({ assetType = 'equity' }: { assetType?: AssetType }) {
  const { symbols, loading, refresh } = useSymbolList(assetType);
  const view = usePanelView();
  const { debounced, range, size } = view;
  const rows = useMemo(() => sortAndFilterSymbols(symbols as PanelRow[], debounced), [symbols, debounced]);
  const wanted = useMemo(
    () => quoteRequestRows(rows, range, size.height).map((row) => textOf(row.symbol)),
    [rows, range, size.height],
  );
  const { loading: quotesLoading } = useSymbolQuotes(wanted, QUOTE_DELAY_MS, debounced, assetType);
  let message: string | null = null;
  if (rows.length === 0) message = loading ? 'Loading symbols...' : debounced !== '' ? 'No matches' : 'No symbols';
  return (
    <PanelFrame
      view={view}
      placeholder="Search symbol..."
      rows={rows}
      message={message}
      quotesLoading={quotesLoading}
      listAssetType={assetType}
      refreshing={loading}
      onRefresh={() => void refresh()}
    />
  );
}

export const EquitySymbolsPanel = () => <SymbolListPanel assetType="equity" />;
export const CryptoSymbolsPanel = () => <SymbolListPanel assetType="crypto" />;

export function WatchlistPanel() {
  const equity = useSymbolList('equity');
  const crypto = useSymbolList('crypto');
  const { entries, loaded } = useTradeWatchlist();
  const view = usePanelView();
  const { debounced, range, size } = view;
  const named = useMemo(() => {
    const names = (list: readonly { symbol?: unknown; name?: unknown }[]) =>
      new Map(list.map((s) => [textOf(s.symbol).trim(), textOf(s.name)]));
    const equityNames = names(equity.symbols);
    const cryptoNames = names(crypto.symbols);
    return entries.map((entry) => ({
      symbol: entry.symbol,
      name: (entry.assetType === 'crypto' ? cryptoNames : equityNames).get(entry.symbol.trim()) ?? '',
      assetType: entry.assetType,
    }));
  }, [entries, equity.symbols, crypto.symbols]);
  const rows = useMemo(() => filterRows(named, debounced), [named, debounced]);
  const wanted = useMemo(
    () => quoteRequestRows(rows, range, size.height, (row) => `${row.assetType}:${row.symbol}`),
    [rows, range, size.height],
  );
  const equityQuotes = useSymbolQuotes(
    wanted.filter((r) => r.assetType !== 'crypto').map((r) => r.symbol),
    QUOTE_DELAY_MS,
    debounced,
    'equity',
  );
  const cryptoQuotes = useSymbolQuotes(
    wanted.filter((r) => r.assetType === 'crypto').map((r) => r.symbol),
    QUOTE_DELAY_MS,
    debounced,
    'crypto',
  );
  const listsLoading = equity.loading || crypto.loading;
  let message: string | null = null;
  if (rows.length === 0) {
    if (listsLoading && entries.length === 0) message = 'Loading…';
    else if (!loaded) message = 'Loading watchlist…';
    else if (debounced !== '') message = 'No matches';
    else if (entries.length === 0) message = 'Star symbols in Equity or Crypto to add them here';
    else message = 'No symbols';
  }
  return (
    <PanelFrame
      view={view}
      placeholder="Search watchlist..."
      rows={rows}
      message={message}
      quotesLoading={equityQuotes.loading || cryptoQuotes.loading}
      listAssetType="equity"
      refreshing={listsLoading}
      onRefresh={() => void Promise.all([equity.refresh(), crypto.refresh()])}
    />
  );
}

const listTabs = [
  { key: 'equity', label: 'Equity' },
  { key: 'crypto', label: 'Crypto' },
  { key: 'watchlist', label: 'Watchlist' },
];

/** The trade page's left panel: 320 px expanded, 48 px collapsed. */
export function SymbolsSidebar() {
  const { isExpanded, toggle } = useSymbolsSidebar();
  const [selected, setSelected] = useState('equity');
  return (
    <aside
      aria-label="Symbols"
      className="z-20 flex max-h-[95vh] shrink-0 flex-col gap-2 overflow-hidden rounded-r-xl border border-l-0 border-[var(--color-border-standard)] bg-[var(--color-bg-card)] p-2"
      style={{ width: isExpanded ? 320 : 48, transition: 'width 0.25s ease-in-out' }}
    >
      <div className="flex items-center gap-1">
        {isExpanded ? (
          <div className="min-w-0 flex-1">
            <Tabs items={listTabs} activeKey={selected} onChange={setSelected} variant="accent" size="sm" />
          </div>
        ) : (
          <div className="flex-1" />
        )}
        <Button
          variant="accent"
          size="sm"
          iconOnly
          icon={isExpanded ? <SidebarLeft size={22} /> : <SidebarRight size={22} />}
          label={isExpanded ? 'Collapse sidebar' : 'Expand sidebar'}
          aria-label={isExpanded ? 'Collapse sidebar' : 'Expand sidebar'}
          onClick={toggle}
        />
      </div>
      {isExpanded ? (
        <div key={selected} className="flex min-h-0 flex-1 flex-col animate-[fadeIn_0.2s_ease-in]">
          {selected === 'crypto' ? (
            <CryptoSymbolsPanel />
          ) : selected === 'watchlist' ? (
            <WatchlistPanel />
          ) : (
            <EquitySymbolsPanel />
          )}
        </div>
      ) : (
        <div
          className="flex flex-1 items-center justify-center text-lg font-semibold text-[var(--color-text-tertiary)]"
          style={{ writingMode: 'vertical-rl' }}
        >
          Symbols
        </div>
      )}
    </aside>
  );
}
