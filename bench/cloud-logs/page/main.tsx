// The cloud runners page alone at its route (the page's address is the route too: the runner cards gate their
// polls on it), its runner directory answered by the bench, with the main thread's long tasks recorded.

import { createRoot } from 'react-dom/client';
import { MemoryRouter } from 'react-router';
import { CloudRunnersPage, readAllCloudBulkLogs, type CloudRunner } from '../../../web/forward';
import { memoryColorModeStore, ThemeProvider } from '../../../web/frame';
import '../../../web/frame/styles.css';

interface LongTask {
  start: number;
  duration: number;
}

const longTasks: LongTask[] = [];
new PerformanceObserver((list) => {
  for (const entry of list.getEntries()) longTasks.push({ start: entry.startTime, duration: entry.duration });
}).observe({ type: 'longtask', buffered: false });

const bench = {
  now: () => performance.now(),
  /** The main-thread tasks of 50 ms or more that began at or after `since`. */
  longTasks: (since: number) => longTasks.filter((task) => task.start >= since),
  /** The paged read of the whole log alone, as the Logs tab's first load reads it, in seconds. */
  async readLog(runner: CloudRunner, bulkRunId: string): Promise<number> {
    const start = performance.now();
    await readAllCloudBulkLogs(runner, bulkRunId, { maxEvents: 500 });
    return (performance.now() - start) / 1000;
  },
};
(window as unknown as { cloudLogsBench: typeof bench }).cloudLogsBench = bench;

createRoot(document.getElementById('root')!).render(
  <ThemeProvider defaultTheme="dark" configStore={memoryColorModeStore({ default_color_mode: 'dark' })}>
    <MemoryRouter initialEntries={[window.location.pathname]}>
      {/* The page fills the window as a column, as the program's content area holds it. */}
      <div style={{ display: 'flex', flexDirection: 'column', height: '100%' }}>
        <CloudRunnersPage />
      </div>
    </MemoryRouter>
  </ThemeProvider>,
);
