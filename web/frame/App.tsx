import { appName, appVersion } from './appConstants';

/** Placeholder shell of the interface until the router and layout take over. */
export function App() {
  return (
    <main className="flex h-full w-full items-center justify-center font-sans" data-testid="app">
      <p>
        {appName} {appVersion}
      </p>
    </main>
  );
}
