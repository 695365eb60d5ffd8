// The documentation panel's fixed topic table and its search filter.

export interface DocTopic {
  id: string;
  title: string;
  summary: string;
  /** Searched, never shown. */
  keywords?: readonly string[];
  /** Searched, never shown. */
  searchContent?: readonly string[];
}

export interface DocTopicSection {
  id: string;
  title: string;
  items: readonly DocTopic[];
}

/** The topics that have an article; any other topic is listed as "Soon" and cannot be opened. */
export const documentationArticleIds = [
  'fundamentals',
  'fama-french',
  'account',
  'lifecycle',
  'input-parameters',
  'ohlcv',
  'indicator-series',
] as const;

export type DocumentationArticleId = (typeof documentationArticleIds)[number];

export function isDocumentationArticleId(id: unknown): id is DocumentationArticleId {
  return typeof id === 'string' && (documentationArticleIds as readonly string[]).includes(id);
}

export const docTopics: readonly DocTopicSection[] = [
  {
    id: 'basics',
    title: 'Getting Started',
    items: [
      {
        id: 'fundamentals',
        title: 'Fundamentals',
        summary: 'Core concepts, strategy structure, and how Orvantelix pieces fit together.',
        keywords: ['basics', 'intro', 'overview', 'concepts'],
        searchContent: [
          'ZvFundamentals',
          'DateKeyedTable',
          'balanceSheet',
          'cashFlow',
          'incomeStatement',
          'earnings',
          'fundamentals_payload_for_bar',
          'get_data_with_offset',
          'periods newest first',
          'epsActual',
          'raw JSON',
          'table path',
          'lists',
          'current bar fundamentals',
          'on_finish bars',
          'BacktestFundamentals',
        ],
      },
      {
        id: 'account',
        title: 'Account',
        summary: 'Account context, balances, positions, and broker-facing state used by strategies.',
        keywords: ['portfolio', 'equity', 'positions', 'balance'],
        searchContent: [
          'PaperAccount',
          'open_trade',
          'close_trade',
          'tick',
          'on_finish',
          'on_finish bars',
          'refresh_metrics last close',
          'position_size_for_risk',
          'refresh_metrics',
          'close_all_longs',
          'close_all_shorts',
          'sharpe_ratio',
          'sortino_ratio',
          'calmar_ratio',
          'cagr',
          'profit_factor',
          'realized_pnl',
          'unrealized_pnl',
          'equity_history',
          'snapshot dict',
        ],
      },
      {
        id: 'lifecycle',
        title: 'Life Cycle',
        summary: 'How strategies initialize, update, and finish — including on_finish(bars) for full-series OHLC.',
        keywords: ['initialize', 'run', 'events', 'execution', 'on_finish'],
        searchContent: [
          'run_backtest_from_config',
          'on_init',
          'on_bar',
          'on_tick',
          'on_timer',
          'on_finish',
          'on_finish bars',
          'bars_by_symbol',
          'bars oldest first',
          'OhlcvBarView',
          'tick_in_bar',
          'multi-symbol',
          'warmup_bars',
          'primary symbol',
          'backtest results',
          'chart_indicator_series',
          'simulation order',
          'execution window',
          'zv_ohlcv optional',
        ],
      },
    ],
  },
  {
    id: 'reference',
    title: 'Reference',
    items: [
      {
        id: 'input-parameters',
        title: 'Input Parameters',
        summary: 'Define configurable inputs and understand how parameters are surfaced to users.',
        keywords: ['config', 'settings', 'params', 'arguments'],
        searchContent: [
          'params',
          'script parameters',
          'backtest dialog',
          'type coercion',
          'bool',
          'integer',
          'double',
          'number',
          'valid Python identifier',
          'config inputs',
          'backtest only',
        ],
      },
      {
        id: 'ohlcv',
        title: 'OHLCV',
        summary: 'Market data fields, ZvOhlcv loaders, and using bar / on_finish(bars) in IDE strategies.',
        keywords: ['candles', 'price', 'volume', 'data', 'on_finish'],
        searchContent: [
          'ZvOhlcv',
          'zv_ohlcv',
          'OhlcvBarView',
          'on_finish bars',
          'bars chronological',
          'load_alpaca',
          'load_b2',
          'to_alpaca_timeframe',
          'to_b2_timeframe',
          'ALPACA_MAX_BARS_PER_REQUEST',
          'bars newest first',
          'open high low close volume',
          'asset_type',
          'min_bars',
          'b2 monthly m',
          'execution_start_utc',
          'execution_end_exclusive_utc',
        ],
      },
      {
        id: 'fama-french',
        title: 'Fama-French factors',
        summary: 'Global monthly FF3/FF5 factor returns via fama_french.zv; rows keyed by YYYYMM (not a list).',
        keywords: [
          'fama',
          'french',
          'fama french',
          'factors',
          'ff3',
          'ff5',
          'open-french',
          'YYYYMM',
          'latest_row',
          'rows_chronological',
        ],
        searchContent: [
          'fama_french',
          'FAMA French',
          'ZvFamaFrench',
          'ff3_monthly',
          'ff5_monthly',
          'includeFactors',
          'Mkt-RF',
          'SMB',
          'HML',
          'zv_fama_french',
          'YYYYMM',
          'latest_row',
          'rows_chronological',
          'rows dict',
          'not a list',
          'baseUrl',
        ],
      },
      {
        id: 'indicator-series',
        title: 'Indicator series',
        summary:
          'ChartIndicatorSeries: attach indicator overlays (lines, histograms) to the backtest result via chart_indicator_series.',
        keywords: ['chart', 'plot', 'overlay', 'indicator', 'histogram', 'series', 'on_finish'],
        searchContent: [
          'ChartIndicatorSeries',
          'coerce_chart_time',
          'chart_indicator_series',
          'merge_into',
          'to_payload',
          'to_result_dict',
          'pane main separate',
          'render line histogram',
          'line_style solid dotted',
          'multi-symbol',
          'indicator_series_module',
        ],
      },
    ],
  },
];

/**
 * Whether a topic stays in the list for a query that is already trimmed and lower-cased. The searched parts are
 * joined with single spaces, so a query may span two neighbouring parts; there is no word splitting or ranking.
 */
export function topicMatchesQuery(topic: DocTopic, query: string): boolean {
  if (query === '') return true;
  const text = [topic.title, topic.summary, ...(topic.keywords ?? []), ...(topic.searchContent ?? [])]
    .join(' ')
    .toLowerCase();
  return text.includes(query);
}

/** The sections with the topics that stay, in table order; sections left empty are dropped. */
export function filterDocTopics(sections: readonly DocTopicSection[], query: string): DocTopicSection[] {
  return sections
    .map((section) => ({ ...section, items: section.items.filter((topic) => topicMatchesQuery(topic, query)) }))
    .filter((section) => section.items.length > 0);
}

/** The line above a filtered list, e.g. `4 sections for "Bars".` (the text as typed, trimmed). */
export function resultLineText(count: number, searchText: string): string {
  return `${count} ${count === 1 ? 'section' : 'sections'} for "${searchText.trim()}".`;
}
