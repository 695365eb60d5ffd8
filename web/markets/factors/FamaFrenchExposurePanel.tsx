// The "Factor Exposure" tab of the fundamentals dialog: the regression of the symbol's monthly returns on
// the Fama-French factors for a chosen model and lookback, each statistic with its tone and hint.

import { useMemo, useState, type ReactNode } from 'react';
import { Loader, Select, type SelectItem } from '../../frame';
import type { OhlcBar } from '../data/ohlcCache';
import type { FundamentalsDialogStyles } from '../fundamentals/fundamentalsStyles';
import {
  FACTOR_MODELS,
  FACTOR_REGRESSION_WINDOW_MONTHS,
  factorMetricHint,
  factorMetricTone,
  runFactorModels,
  type FactorMetricOptions,
  type FactorModelId,
  type FactorModelsResult,
  type FactorTone,
} from './factorRegression';
import { useAssetDataStore } from '../data/assetDataStore';

export const FACTOR_MODEL_OPTIONS: SelectItem[] = [
  { id: 'ff3', label: 'FF3' },
  { id: 'ff5', label: 'FF5' },
];
export const FACTOR_LOOKBACK_OPTIONS: SelectItem[] = [
  { id: '36', label: '36 months' },
  { id: '60', label: '60 months' },
  { id: '120', label: '120 months' },
];

export const FACTOR_UNAVAILABLE = 'Factor exposure is unavailable.';
export const FACTORS_NOT_LOADED = 'Fama-French factor data is not loaded yet.';

export function notEnoughDataText(model: FactorModelId): string {
  const label = model === 'ff5' ? 'FF5' : 'FF3';
  const base = `Not enough overlapping monthly observations for ${label} (need at least 24 months of aligned price and factor data).`;
  return model === 'ff5'
    ? `${base} FF5 requires RMW and CMA factors — ensure the global factors payload includes ff5_monthly rows for your lookback window.`
    : base;
}

/** Fixed-point with `digits` decimals, no grouping; as a percent when asked; "—" when not finite. */
export function formatFactorValue(value: unknown, options: { digits?: number; asPercent?: boolean } = {}): string {
  const { digits = 4, asPercent = false } = options;
  if (typeof value !== 'number' || !Number.isFinite(value)) return '—';
  return asPercent ? `${(value * 100).toFixed(digits)}%` : value.toFixed(digits);
}

/** "YYYYMM" as "YYYY-MM"; other keys unchanged; a missing key as "—". */
export function formatYyyymm(key: unknown): string {
  if (key === undefined || key === null) return '—';
  const text = String(key);
  return text.length === 6 ? `${text.slice(0, 4)}-${text.slice(4)}` : text;
}

interface ToneLook {
  cell: React.CSSProperties;
  value: React.CSSProperties;
  hint: React.CSSProperties;
}

function tinted(color: string): ToneLook {
  return {
    cell: {
      background: `color-mix(in srgb, ${color} 14%, var(--color-bg-card))`,
      borderColor: `color-mix(in srgb, ${color} 35%, var(--color-border-standard))`,
    },
    value: { color },
    hint: {
      color,
      background: `color-mix(in srgb, ${color} 16%, transparent)`,
      borderColor: `color-mix(in srgb, ${color} 32%, transparent)`,
    },
  };
}

export const FACTOR_TONE_LOOKS: Record<FactorTone, ToneLook> = {
  positive: tinted('var(--color-success)'),
  negative: tinted('var(--color-error)'),
  warning: {
    cell: { background: 'var(--color-warning-bg)', borderColor: 'var(--color-warning-border)' },
    value: { color: 'var(--color-warning)' },
    hint: {
      color: 'var(--color-warning)',
      background: 'color-mix(in srgb, var(--color-warning) 16%, transparent)',
      borderColor: 'color-mix(in srgb, var(--color-warning) 32%, transparent)',
    },
  },
  neutral: {
    cell: { background: 'var(--color-bg-card)', borderColor: 'var(--color-border-standard)' },
    value: { color: 'var(--color-text-primary)' },
    hint: { borderColor: 'var(--color-border-standard)', color: 'var(--color-text-secondary)' },
  },
};

export interface FactorExposureCellProps {
  label: string;
  formattedValue: string;
  metricId: string;
  value: number | null;
  styles: FundamentalsDialogStyles;
  metricOptions?: FactorMetricOptions;
  wide?: boolean;
}

export function FactorExposureCell({
  label,
  formattedValue,
  metricId,
  value,
  styles,
  metricOptions = {},
  wide = false,
}: FactorExposureCellProps) {
  const tone = factorMetricTone(metricId, value, metricOptions);
  const hint = factorMetricHint(metricId, value, metricOptions);
  const look = FACTOR_TONE_LOOKS[tone];
  return (
    <div
      data-testid="factor-cell"
      data-metric={metricId}
      data-tone={tone}
      className={`${styles.factorCell} ${wide ? styles.factorCellWide : ''}`}
      style={look.cell}
    >
      <span className={styles.factorLabel}>{label}</span>
      <span className={styles.factorValue} style={look.value} data-testid="factor-value">
        {formattedValue}
      </span>
      {hint !== null && (
        <span className={styles.factorHint} style={look.hint} data-testid="factor-hint">
          {hint}
        </span>
      )}
    </div>
  );
}

export function FactorExposureSection({
  title,
  styles,
  children,
}: {
  title: string;
  styles: FundamentalsDialogStyles;
  children?: ReactNode;
}) {
  return (
    <section className={styles.factorSection} aria-label={title}>
      <h3 className={styles.factorSectionTitle}>{title}</h3>
      <div className={styles.factorGrid}>{children}</div>
    </section>
  );
}

export function FactorExposureLegend({ styles }: { styles: FundamentalsDialogStyles }) {
  const items: [string, string][] = [
    ['var(--color-success)', 'Favorable'],
    ['var(--color-error)', 'Unfavorable'],
    ['var(--color-warning)', 'Caution / extreme exposure'],
  ];
  return (
    <div className={styles.factorLegend}>
      {items.map(([color, text]) => (
        <span key={text} className="flex items-center gap-1.5">
          <span className={styles.factorSwatch} style={{ background: color }} />
          {text}
        </span>
      ))}
    </div>
  );
}

interface FactorsGlobalLike {
  payload?: unknown;
}

interface RegressionRecordLike {
  loading?: unknown;
  error?: unknown;
  dailyBars?: unknown;
}

function factorsUpdatedText(payload: unknown): string {
  const updatedAt = typeof payload === 'object' && payload !== null ? (payload as { updatedAt?: unknown }).updatedAt : null;
  if (typeof updatedAt !== 'string' || updatedAt === '') return 'weekly';
  const date = new Date(updatedAt);
  return Number.isNaN(date.getTime()) ? updatedAt : date.toLocaleDateString();
}

export function FamaFrenchExposurePanel({
  fundamentalsSymbol,
  styles,
}: {
  fundamentalsSymbol: string;
  styles: FundamentalsDialogStyles;
}) {
  const symbol = (fundamentalsSymbol ?? '').trim().toUpperCase();
  const record = useAssetDataStore((s) => (symbol === '' ? undefined : s.famaFrenchByAsset[symbol])) as
    RegressionRecordLike | null | undefined;
  const factorsGlobal = useAssetDataStore((s) => s.famaFrenchFactorsGlobal) as FactorsGlobalLike | null | undefined;
  const [model, setModel] = useState<FactorModelId>('ff3');
  const [windowMonths, setWindowMonths] = useState(FACTOR_REGRESSION_WINDOW_MONTHS);

  const payload = factorsGlobal?.payload ?? null;
  const dailyBars = record?.dailyBars;
  const results = useMemo<FactorModelsResult>(() => {
    if (!payload || !Array.isArray(dailyBars) || dailyBars.length === 0) return { ff3: null, ff5: null };
    return runFactorModels({ symbol, dailyBars: dailyBars as OhlcBar[], factorsPayload: payload, windowMonths });
  }, [payload, dailyBars, symbol, windowMonths]);

  if (record?.loading === true) {
    return (
      <div className="flex min-h-[240px] items-center justify-center" data-testid="factor-loading">
        <Loader variant="spinner" size="md" color="info" />
      </div>
    );
  }
  if (typeof record?.error === 'string' && record.error !== '') {
    return <div className={styles.empty}>{FACTOR_UNAVAILABLE}</div>;
  }
  if (!payload) return <div className={styles.empty}>{FACTORS_NOT_LOADED}</div>;

  const result = results[model];
  const selectors = (
    <div className={styles.controls}>
      <div className={styles.controlGroup}>
        <div className={styles.wideControl}>
          <Select
            label="Model"
            items={FACTOR_MODEL_OPTIONS}
            value={model}
            onValueChange={(id) => setModel(id === 'ff5' ? 'ff5' : 'ff3')}
            menuPortal
          />
        </div>
        <div className={styles.wideControl}>
          <Select
            label="Lookback"
            items={FACTOR_LOOKBACK_OPTIONS}
            value={String(windowMonths)}
            onValueChange={(id) => setWindowMonths(Number(id))}
            menuPortal
          />
        </div>
      </div>
      {result && (
        <div className={styles.meta} data-testid="factor-sample-period">
          <span className={styles.metaLabel}>Sample period</span>
          <span className={styles.metaValue}>
            {formatYyyymm(result.startMonth)} – {formatYyyymm(result.endMonth)}
          </span>
        </div>
      )}
    </div>
  );

  if (!result) {
    return (
      <div className={styles.view}>
        {selectors}
        <div className={styles.empty} data-testid="factor-not-enough">
          {notEnoughDataText(model)}
        </div>
      </div>
    );
  }

  return (
    <div className={styles.view} data-testid="factor-exposure">
      {selectors}
      <FactorExposureSection title="Performance" styles={styles}>
        <FactorExposureCell
          label="Alpha (monthly)"
          formattedValue={formatFactorValue(result.alpha, { asPercent: true })}
          metricId="alpha"
          value={result.alpha}
          styles={styles}
          wide
        />
        <FactorExposureCell
          label="Alpha (annualized)"
          formattedValue={formatFactorValue(result.alphaAnnualized, { asPercent: true })}
          metricId="alphaAnnualized"
          value={result.alphaAnnualized}
          styles={styles}
        />
      </FactorExposureSection>
      <FactorExposureSection title="Model fit" styles={styles}>
        <FactorExposureCell
          label="R²"
          formattedValue={formatFactorValue(result.rSquared, { digits: 3 })}
          metricId="rSquared"
          value={result.rSquared}
          styles={styles}
        />
        <FactorExposureCell
          label="Adj. R²"
          formattedValue={formatFactorValue(result.adjRSquared, { digits: 3 })}
          metricId="adjRSquared"
          value={result.adjRSquared}
          styles={styles}
        />
        <FactorExposureCell
          label="Observations"
          formattedValue={String(Math.round(result.observations))}
          metricId="observations"
          value={result.observations}
          styles={styles}
          metricOptions={{ windowMonths }}
        />
      </FactorExposureSection>
      <FactorExposureSection title="Factor loadings" styles={styles}>
        {FACTOR_MODELS[model].columns.map((column) => (
          <FactorExposureCell
            key={column}
            label={`${column} β`}
            formattedValue={formatFactorValue(result.betas[column], { digits: 3 })}
            metricId={column}
            value={result.betas[column] ?? null}
            styles={styles}
          />
        ))}
      </FactorExposureSection>
      <FactorExposureLegend styles={styles} />
      <p className={styles.factorNote} data-testid="factor-note">
        Returns use month-end close-to-close price changes (no dividend adjustment). Global factors updated{' '}
        {factorsUpdatedText(payload)}.
      </p>
    </div>
  );
}
