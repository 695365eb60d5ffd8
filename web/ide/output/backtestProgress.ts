/** Progress of a backtest or an optimisation, as the workbench writes it. */
export type BacktestProgress =
  | { phase: 'single'; current: number; total: number }
  | {
      phase: 'genetic';
      generation: number;
      individual: number;
      generations: number;
      populationSize: number;
      totalSteps: number;
      currentStep: number;
    }
  | { phase?: undefined; current: number; total: number };

const num = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

/** What the panel's progress bar shows for a progress: value, maximum and label. */
export function progressDisplay(progress: BacktestProgress): { value: number; max: number; label: string } {
  const fields = progress as Partial<Record<string, unknown>>;
  if (fields.phase === 'genetic') {
    const [generation, generations, individual, size] = [
      num(fields.generation),
      num(fields.generations),
      num(fields.individual),
      num(fields.populationSize),
    ];
    const named = generation > 0 && generations > 0 && individual > 0 && size > 0;
    return {
      value: num(fields.currentStep),
      max: Math.max(num(fields.totalSteps), 1),
      label: named ? `Gen ${generation}/${generations} · ${individual}/${size}` : 'Backtest running',
    };
  }
  const [current, total] = [num(fields.current), num(fields.total)];
  const word = fields.phase === 'single' ? 'Bar ' : 'Run ';
  return {
    value: current,
    max: Math.max(total, 1),
    label: current > 0 && total > 0 ? `${word}${current}/${total}` : 'Backtest running',
  };
}

/** The percentage a bar shows: rounded, held between 0 and 100. */
export function progressPercent(value: number, min = 0, max = 100): number {
  const span = max - min;
  const percent = span === 0 ? 0 : Math.round(((value - min) / span) * 100);
  return Number.isFinite(percent) ? Math.min(100, Math.max(0, percent)) : 0;
}

/** The text beside a bar: its label (when given), then the percentage in brackets. */
export function progressText(percent: number, label?: string): string {
  return label ? `${label} (${percent}%)` : `(${percent}%)`;
}
