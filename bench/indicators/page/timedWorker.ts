// The indicator worker's own answer with the time it took, measured inside the worker.
import { answerIndicatorRequest, replyBuffers } from '../../../web/markets/indicators/indicatorProtocol';

self.addEventListener('message', (event: MessageEvent<unknown>) => {
  const start = performance.now();
  const reply = answerIndicatorRequest(event.data);
  const workerMs = performance.now() - start;
  self.postMessage({ ...reply, workerMs }, { transfer: replyBuffers(reply) });
});
