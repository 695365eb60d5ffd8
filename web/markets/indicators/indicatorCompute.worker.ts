// The indicator worker: the same computation as the page thread, one message at a time.
import { answerIndicatorRequest } from './indicatorProtocol';

self.addEventListener('message', (event: MessageEvent<unknown>) => {
  self.postMessage(answerIndicatorRequest(event.data));
});
