// The indicator worker: the same computation as the page thread, one message at a time. It keeps the bar list
// of the last set request, and its replies' value lists cross back without a copy.
import { answerIndicatorRequest, replyBuffers } from './indicatorProtocol';

self.addEventListener('message', (event: MessageEvent<unknown>) => {
  const reply = answerIndicatorRequest(event.data);
  self.postMessage(reply, { transfer: replyBuffers(reply) });
});
