// The releases the interface knows by itself, shown when the update feed cannot be read. Neither forces
// an update.

import { appName, siteUrl } from '../appConstants';
import type { SoftwareUpdate } from './softwareUpdates';

/** The getting-started section of the online documentation (a build setting). */
export const gettingStartedUrl: string =
  (import.meta.env.VITE_GETTING_STARTED_URL ?? '').trim() || `${siteUrl}/docs/getting-started`;

const notes110 = `**${appName} 1.1.0**

- **Backtest data sources:** choose in the backtest dialog between your broker account and the remote service's historical B2 bars.
- **Publish your trading performance:** opt in per account to publish daily performance, with an optional public profile link set in Settings.
- **Run-configuration presets:** save and load backtest and forward-run settings as \`.zvs\` files.
- **Sarnevolt runners:** a refreshed log view and bulk-run logs that survive restarts.
- **IDE and shell polish:** scroll overflowing editor tabs with the mouse wheel, faster output and trade loggers, and the fundamentals tools enabled again.
- **Reliability:** many fixes across the app.`;

const notes100 = `**Welcome to ${appName} 1.0.0**

- 🧠 **Strategy IDE:** a Python editor with a workspace mirrored to a folder, backtests, compilation into runnable bundles, the AI assistant, built-in documents and an integrated terminal with a choice of shells.
- 📈 **Trading:** candlestick charts, watchlists and fundamentals.
- 🖥️ **Desktop features:** file system access, native dialogs and deep links.
- 🧭 **App shell:** dashboard, notifications, trading accounts, settings, support and FAQ, and memory statistics.`;

export const builtInReleaseNotes: SoftwareUpdate[] = [
  {
    version: '1.1.0',
    date: '2026-06-13',
    description: 'Backtest data sources, performance publishing, run presets, better runner logs and IDE polish.',
    download_url: gettingStartedUrl,
    release_notes: notes110,
    mandatory: false,
  },
  {
    version: '1.0.0',
    date: '2026-05-12',
    description: 'Initial release',
    download_url: gettingStartedUrl,
    release_notes: notes100,
    mandatory: false,
  },
];
