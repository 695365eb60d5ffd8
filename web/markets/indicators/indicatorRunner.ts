// Draws a chart tab's indicators and keeps them current. One run at a time per chart: requests arriving while a
// run computes replace one another and only the newest runs next. A run completes the set it started, so a
// fast stream never starves the last indicators of the list; only a request for another list (or the end of
// the chart) ends it early, and then without touching the chart. Series are never removed while their
// replacements compute.
import type { IChartApi } from 'lightweight-charts';
import type { IndicatorInstance } from '../../frame';
import { getIndicatorDefinition } from './indicatorCatalog';
import type { IndicatorInputBar, IndicatorParamMap, IndicatorResult } from './indicatorCompute';
import { addIndicatorSeries, removeIndicatorSeries, updateIndicatorSeries, type AppliedIndicator } from './indicatorSeries';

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
  add: typeof addIndicatorSeries;
  update: typeof updateIndicatorSeries;
  remove: typeof removeIndicatorSeries;
  /** Called each time the runner has nothing left to do. */
  settled?: () => void;
}

export const indicatorKey = (tabId: string | null, indicators: readonly IndicatorInstance[]) =>
  `${tabId ?? ''}|${JSON.stringify(indicators)}`;

export class IndicatorRunner {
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
      for (const applied of [...host.indicatorInstances]) {
        const definition = getIndicatorDefinition(applied.indicatorId);
        if (!definition) continue;
        const result = await this.deps.compute(applied.indicatorId, input(), applied.params);
        if (this.abandoned(request) || host !== this.host()) return;
        this.deps.update(applied.seriesByKey, definition, result);
      }
      return;
    }
    // Another list: every result is computed first and the chart then changes in one step, so what is drawn
    // stays drawn until its replacement is ready.
    const computed: { instance: IndicatorInstance; result: IndicatorResult }[] = [];
    for (const instance of request.indicators) {
      if (!getIndicatorDefinition(instance.indicatorId)) continue;
      const result = await this.deps.compute(instance.indicatorId, input(), instance.params ?? {});
      if (this.abandoned(request) || host !== this.host()) return;
      computed.push({ instance, result });
    }
    this.clear(host);
    for (const { instance, result } of computed) {
      const definition = getIndicatorDefinition(instance.indicatorId)!;
      const params = instance.params ?? {};
      const { seriesByKey } = this.deps.add(host.chart, definition, result, params);
      host.indicatorInstances.push({ indicatorId: instance.indicatorId, params: { ...params }, seriesByKey });
    }
    host.appliedIndicatorsKey = request.key;
  }
}
