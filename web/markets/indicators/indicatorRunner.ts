// Draws a chart tab's indicators and keeps them current. One run at a time per chart: requests arriving while a
// run computes replace one another and only the newest runs next. A run completes the set it started, so a
// fast stream never starves the last indicators of the list; only a request for another list (or the end of
// the chart) ends it early, and then without touching the chart. Series are never removed while their
// replacements compute.
import type { IChartApi } from 'lightweight-charts';
import { getIndicatorDefinition } from './indicatorCatalog';
import { changedTailFrom } from './indicatorClient';
import type { IndicatorInputBar, IndicatorParamMap, IndicatorResult } from './indicatorCompute';
import { addIndicatorSeries, removeIndicatorSeries, updateIndicatorSeries, type AppliedIndicator } from './indicatorSeries';
import type { IndicatorInstance } from '../tabs/chartTabModel';

/** The part of the chart's handle the runner reads and keeps. */
export interface IndicatorHost {
  chart: IChartApi;
  indicatorInstances: AppliedIndicator[];
  appliedIndicatorsKey: string | null;
}

export interface IndicatorRunRequest {
  tabId: string | null;
  /** The tab id, "|", and the stored list as JSON. */
  key: string;
  indicators: readonly IndicatorInstance[];
  input: () => IndicatorInputBar[];
  barCount: number;
}

export interface IndicatorRunnerDeps {
  compute(indicatorId: string, bars: IndicatorInputBar[], params: IndicatorParamMap): Promise<IndicatorResult>;
  /** Computes a whole set over one bar list at once (one crossing to the worker); else one by one. */
  computeSet?(
    set: readonly { indicatorId: string; params: IndicatorParamMap }[],
    bars: IndicatorInputBar[],
    from?: number,
  ): Promise<IndicatorResult[]>;
  add: typeof addIndicatorSeries;
  update: typeof updateIndicatorSeries;
  remove: typeof removeIndicatorSeries;
  /** Called each time the runner has nothing left to do. */
  settled?: () => void;
}

export const indicatorKey = (tabId: string | null, indicators: readonly IndicatorInstance[]) =>
  `${tabId ?? ''}|${JSON.stringify(indicators)}`;

export class IndicatorRunner {
  /** The bars the applied list was last drawn from, for computing only a streamed bar's tail. */
  private drawn: { key: string; bars: IndicatorInputBar[] } | null = null;
  private pending: IndicatorRunRequest | null = null;
  private running = false;
  private stopped = false;
  /** Settles when the runner has nothing left to do (for tests and the page's own checks). */
  idle: Promise<void> = Promise.resolve();

  constructor(
    private readonly host: () => IndicatorHost | null,
    private readonly deps: IndicatorRunnerDeps,
  ) {}

  request(next: IndicatorRunRequest): void {
    if (this.stopped) return;
    this.pending = next;
    if (!this.running) this.idle = this.drain();
  }

  stop(): void {
    this.stopped = true;
    this.pending = null;
  }

  /** A newer request for another list of indicators makes the running set pointless; newer bars do not. */
  private abandoned(request: IndicatorRunRequest): boolean {
    return this.stopped || (this.pending !== null && this.pending.key !== request.key);
  }

  private async drain(): Promise<void> {
    this.running = true;
    try {
      while (this.pending && !this.stopped) {
        const request = this.pending;
        this.pending = null;
        try {
          await this.run(request);
        } catch {
          // A failing computation ends the run; the key stays unrecorded, so the next run draws everything.
        }
      }
    } finally {
      this.running = false;
    }
    if (this.stopped) return;
    try {
      this.deps.settled?.();
    } catch {
      // a report for onlookers only
    }
  }

  private clear(host: IndicatorHost): void {
    this.deps.remove(host.chart, host.indicatorInstances);
    host.indicatorInstances = [];
    this.drawn = null;
  }

  private async run(request: IndicatorRunRequest): Promise<void> {
    const host = this.host();
    if (!host) return;
    if (!request.tabId || request.barCount === 0) {
      this.clear(host);
      host.appliedIndicatorsKey = null;
      return;
    }
    // The bars are converted only for a computation: a tab without indicators gets a new bar list on every
    // live bar, and converting tens of thousands of bars for nothing each time is what a streamed bar costs.
    let converted: IndicatorInputBar[] | null = null;
    const input = () => (converted ??= request.input());
    if (request.key === host.appliedIndicatorsKey) {
      // The same list over new bars: every indicator is brought up to these bars, even when newer bars arrive
      // meanwhile (they run next); giving up part way would leave the last indicators of the list behind.
      const applied = host.indicatorInstances.filter((entry) => getIndicatorDefinition(entry.indicatorId));
      const set = applied.map(({ indicatorId, params }) => ({ indicatorId, params }));
      if (set.length === 0) return;
      const drawn = this.drawn?.key === request.key ? this.drawn : null;
      const bars = input();
      // A streamed bar changes only the end: the tail is computed and laid over what each series shows.
      const from = drawn && this.deps.computeSet ? changedTailFrom(drawn.bars, bars) : -1;
      if (drawn && from === bars.length) return;
      const computed = from > 0 ? await this.deps.computeSet!(set, bars, from) : await this.computeAll(set, input, request);
      if (!computed || this.abandoned(request) || host !== this.host()) return;
      const fromTime = from > 0 ? bars[from]!.time : undefined;
      applied.forEach((entry, i) =>
        this.deps.update(entry.seriesByKey, getIndicatorDefinition(entry.indicatorId)!, computed[i]!, fromTime),
      );
      this.drawn = { key: request.key, bars };
      return;
    }
    // Another list: every result is computed first and the chart then changes in one step, so what is drawn
    // stays drawn until its replacement is ready.
    const wanted = request.indicators
      .filter((instance) => getIndicatorDefinition(instance.indicatorId))
      .map((instance) => ({ indicatorId: instance.indicatorId, params: instance.params ?? {} }));
    const results = await this.computeAll(wanted, input, request);
    if (!results || host !== this.host()) return;
    this.clear(host);
    wanted.forEach(({ indicatorId, params }, i) => {
      const { seriesByKey } = this.deps.add(host.chart, getIndicatorDefinition(indicatorId)!, results[i]!, params);
      host.indicatorInstances.push({ indicatorId, params: { ...params }, seriesByKey });
    });
    host.appliedIndicatorsKey = request.key;
    this.drawn = converted ? { key: request.key, bars: converted } : null;
  }

  /** The results of the set in its order, or null when the run was abandoned meanwhile. */
  private async computeAll(
    set: readonly { indicatorId: string; params: IndicatorParamMap }[],
    input: () => IndicatorInputBar[],
    request: IndicatorRunRequest,
  ): Promise<IndicatorResult[] | null> {
    if (set.length === 0) return [];
    if (this.deps.computeSet) {
      const results = await this.deps.computeSet(set, input());
      return this.abandoned(request) ? null : results;
    }
    const results: IndicatorResult[] = [];
    for (const { indicatorId, params } of set) {
      results.push(await this.deps.compute(indicatorId, input(), params));
      if (this.abandoned(request)) return null;
    }
    return results;
  }
}
