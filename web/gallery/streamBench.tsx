// The streamed-reply benchmark's page: the provider client streams a long reply from the AI-provider stand-in
// and, through the same 80 ms gate as the assistant's turn, into the transcript's message bubble; the page
// records what is on screen at every render, the main thread's long tasks and when the whole reply is shown.

import { useLayoutEffect, useState } from 'react';
import { ChatTranscript, sendAnthropicMessages, type ChatMessage } from '../assistant';
import '../frame/styles.css';
import { createStreamGate } from './streamGate';
import type { StreamBenchHooks, StreamBenchResult } from './streamBenchHooks';
import { mountGalleryPage } from './mountPage';

const question: ChatMessage = { id: 'q', role: 'user', content: 'Write the whole strategy module.' };

let commit: (chars: number) => void = () => undefined;

function Bench() {
  const [reply, setReply] = useState<ChatMessage | null>(null);
  const messages = reply ? [question, reply] : [question];
  useLayoutEffect(() => commit(reply?.content.length ?? 0), [reply]);

  useLayoutEffect(() => {
    const hooks: StreamBenchHooks = {
      ready: true,
      clear: () =>
        new Promise<void>((resolve) => {
          setReply(null);
          requestAnimationFrame(() => setTimeout(resolve));
        }),
      run: ({ apiKey, lastWords }) =>
        new Promise<StreamBenchResult>((resolve, reject) => {
          const shown: StreamBenchResult['shown'] = [];
          const longTasks: { start: number; duration: number }[] = [];
          const observer = new PerformanceObserver((list) => {
            for (const entry of list.getEntries()) longTasks.push({ start: entry.startTime, duration: entry.duration });
          });
          observer.observe({ type: 'longtask', buffered: false });
          let first = 0;
          let last = 0;
          let deltas = 0;
          let finalChars = -1;
          commit = (chars) => {
            if (first === 0) return;
            const now = performance.now();
            if (finalChars < 0) {
              shown.push({ ms: now - first, chars, renderMs: now - applied });
              return;
            }
            if (chars !== finalChars) return;
            finalChars = -2;
            // The frame after the commit: the reply is painted.
            requestAnimationFrame(() =>
              setTimeout(() => {
                const done = performance.now();
                observer.disconnect();
                const article = document.querySelector('[aria-label="Orvantelix AI"]');
                resolve({
                  chars: length,
                  deltas,
                  streamMs: last - first,
                  shown,
                  wholeReplyMs: done - last,
                  longTasks: longTasks
                    .filter((task) => task.start + task.duration >= first && task.start <= done)
                    .map((task) => task.duration),
                  complete: (article?.textContent ?? '').includes(lastWords),
                });
              }),
            );
          };
          let length = 0;
          let applied = 0;
          const gate = createStreamGate(({ text }) => {
            applied = performance.now();
            setReply({ id: 'r', role: 'assistant', content: text });
          });
          sendAnthropicMessages({
            apiKey,
            system: 'Benchmark.',
            messages: [{ role: 'user', content: question.content }],
            onTextDelta: (text) => {
              const now = performance.now();
              if (first === 0) first = now;
              last = now;
              deltas += 1;
              gate.text(text);
            },
          }).then((result) => {
            length = result.text.length;
            finalChars = result.text.length;
            gate.flush();
            setReply({ id: 'r', role: 'assistant', content: result.text });
          }, reject);
        }),
    };
    (window as unknown as { streamBench: StreamBenchHooks }).streamBench = hooks;
  }, []);

  return (
    <div style={{ width: 420, height: 640, display: 'flex', flexDirection: 'column' }}>
      <ChatTranscript messages={messages} busy={reply === null} />
    </div>
  );
}

mountGalleryPage(<Bench />);
