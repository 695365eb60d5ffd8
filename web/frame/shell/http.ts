// The shell's HTTP client as a `fetch`: same arguments, and a `Response` whose body streams in as it arrives.
// Only the local engine (http on 127.0.0.1 or localhost) and the AI provider's API origin are reachable; other
// addresses reject with "url not allowed on the configured scope: {url}". Transport failures reject with the
// shell's error text (it keeps "Connection refused" when nothing listens); an abort rejects with an AbortError.

import { base64ToBytes, bytesToBase64 } from './bytes';
import { invoke } from './transport';

interface ResponseHead {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
  rid: number;
}

interface BodyPart {
  data: string;
  done: boolean;
}

const NULL_BODY_STATUSES = new Set([101, 103, 204, 205, 304]);

function abortError(signal: AbortSignal): unknown {
  return signal.reason instanceof DOMException || signal.reason instanceof Error
    ? signal.reason
    : new DOMException('The operation was aborted.', 'AbortError');
}

function ignore(): void {}

export async function shellFetch(input: RequestInfo | URL, init?: RequestInit): Promise<Response> {
  const request = new Request(input, init);
  const signal = init?.signal ?? (input instanceof Request ? input.signal : null);
  if (signal?.aborted) throw abortError(signal);

  const headers: [string, string][] = [];
  request.headers.forEach((value, name) => headers.push([name, value]));
  const body = request.body === null ? null : bytesToBase64(new Uint8Array(await request.arrayBuffer()));

  const rid = await invoke<number>('plugin:http|fetch', {
    method: request.method,
    url: request.url,
    headers,
    body,
    redirect: request.redirect,
  });
  const cancel = () => void invoke('plugin:http|fetch_cancel', { rid }).catch(ignore);
  signal?.addEventListener('abort', cancel, { once: true });
  const forget = () => signal?.removeEventListener('abort', cancel);

  let head: ResponseHead;
  try {
    if (signal?.aborted) cancel();
    head = await invoke<ResponseHead>('plugin:http|fetch_send', { rid });
  } catch (error) {
    forget();
    throw signal?.aborted ? abortError(signal) : error;
  }

  const noBody = NULL_BODY_STATUSES.has(head.status) || request.method === 'HEAD';
  let stream: ReadableStream<Uint8Array> | null = null;
  if (noBody) {
    forget();
    void invoke('plugin:http|fetch_cancel_body', { rid: head.rid }).catch(ignore);
  } else {
    stream = new ReadableStream<Uint8Array>(
      {
        async pull(controller) {
          try {
            const part = await invoke<BodyPart>('plugin:http|fetch_read_body', { rid: head.rid });
            if (part.done) {
              forget();
              controller.close();
              return;
            }
            const bytes = base64ToBytes(part.data);
            if (bytes.length > 0) controller.enqueue(bytes);
          } catch (error) {
            forget();
            controller.error(signal?.aborted ? abortError(signal) : error);
          }
        },
        cancel() {
          forget();
          return invoke('plugin:http|fetch_cancel_body', { rid: head.rid }).then(ignore, ignore);
        },
      },
      { highWaterMark: 0 },
    );
  }

  const response = new Response(stream, {
    status: head.status,
    statusText: head.statusText,
    headers: new Headers(head.headers),
  });
  Object.defineProperty(response, 'url', { value: head.url });
  return response;
}
