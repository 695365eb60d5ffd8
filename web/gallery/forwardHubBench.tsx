// The forward-run hub benchmark's page: a hub on the engine stand-in's socket (its port in `?engine=`), the
// run-event log it fills, and with `?panel=1` the forward-run log panel drawing that log. Every frame of the
// flood's run ids is timed from the stand-in's send to the moment its log entry exists.

import { ForwardRunHub, ForwardRunLogsPanel, type HubSocket } from '../forward';
import '../frame/styles.css';
import { mountGalleryPage } from './mountPage';

const params = new URLSearchParams(window.location.search);
const enginePort = Number(params.get('engine'));
const withPanel = params.get('panel') === '1';
const floodRuns = Number(params.get('runs') ?? 200);

const hub = new ForwardRunHub({
  socketUrl: () => Promise.resolve(`ws://127.0.0.1:${enginePort}/ws/forward_run`),
  createSocket: (url) => new WebSocket(url) as unknown as HubSocket,
  reportFailure: () => undefined,
});

const bench = {
  /** Send-to-log-entry delays in ms, in arrival order. */
  latencies: [] as number[],
  /** Animation frames painted, with their times. */
  paints: [] as number[],
  connect: () => hub.connectForwardHub(),
  reset() {
    bench.latencies = [];
    bench.paints = [];
  },
};
declare global {
  interface Window {
    hubBench: typeof bench;
  }
}
window.hubBench = bench;

// The hub logs a frame before it tells the run's listeners, so a listener sees the entry already made.
for (let n = 0; n < floodRuns; n++)
  hub.addRunListener(`flood-${n}`, (frame) => {
    const sent = Number(frame.sent_ms);
    if (Number.isFinite(sent)) bench.latencies.push(Date.now() - sent);
  });

const countPaint = (time: number) => {
  bench.paints.push(time);
  requestAnimationFrame(countPaint);
};
requestAnimationFrame(countPaint);

mountGalleryPage(
  <main className="flex h-[600px] w-[900px] flex-col p-2 text-text-primary">
    {withPanel ? <ForwardRunLogsPanel /> : <p>Forward-run hub benchmark</p>}
  </main>,
);
