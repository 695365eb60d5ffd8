// Browser tests of the whole interface against the remote-service stand-in: each worker starts the
// stand-in on a free port and serves the run's one build of the interface (in the mode that adds the test
// hooks) with that address as its remote service (the build setting VITE_REMOTE_SERVER_URL); each test gets
// a page with the shell stand-in.

import { expect, test as base, type Page } from '@playwright/test';
import { startEngineSubstitute, type EngineSubstitute } from '../../substitutes/py-core/launch';
import { startRemoteSubstitute, type RemoteSubstitute } from '../../substitutes/remote/launch';
import { storedPaperAccount } from '../support/tradingAccount';
import { sharedBuild, viteBuild } from './sharedBuild';
import { installShellHost, type FakeShellHost } from './shellHost';
import { serveStatic } from './staticServer';
import { scaledTime } from '../support/timeScale';

export { expect };

/**
 * What the shared build holds as the remote service's address; each worker's server answers it as its own
 * stand-in's address.
 */
const remotePlaceholder = 'http://remote-service-of-this-worker.invalid';

/** The interface in the mode that adds the test hooks, built once per run. */
const buildInterface = () =>
  sharedBuild('app-e2e', (outDir) => viteBuild(outDir, ['--mode', 'e2e'], { VITE_REMOTE_SERVER_URL: remotePlaceholder }));

interface WorkerFixtures {
  remote: RemoteSubstitute;
  appSite: string;
  /** The engine stand-in (broker proxy routes with invented market data and a paper book). */
  engine: EngineSubstitute;
}

interface TestFixtures {
  shell: FakeShellHost;
}

export const test = base.extend<TestFixtures, WorkerFixtures>({
  remote: [
    async ({}, use) => {
      const remote = await startRemoteSubstitute({ env: { ORV_REMOTE_CORS_ANY: '1' } });
      await use(remote);
      await remote.stop();
    },
    { scope: 'worker' },
  ],
  appSite: [
    async ({ remote }, use) => {
      const site = await serveStatic(await buildInterface(), { replace: { from: remotePlaceholder, to: remote.url } });
      await use(site.url);
      await site.close();
    },
    { scope: 'worker', timeout: scaledTime(180_000) },
  ],
  engine: [
    async ({ appSite }, use) => {
      // The page's own origin may open the engine's run and backtest channels.
      const engine = await startEngineSubstitute({ origins: [appSite] });
      await use(engine);
      await engine.stop();
    },
    { scope: 'worker', timeout: scaledTime(60_000) },
  ],
  baseURL: async ({ appSite }, use) => {
    await use(appSite);
  },
  shell: async ({ page, remote }, use) => {
    await remote.reset();
    const host = await installShellHost(page);
    await use(host);
    host.dispose();
  },
});

/** The paper key-pair account that `seedPaperAccount` stores. */
export const paperAccount = {
  id: 'e2e-paper-account',
  name: 'E2E Paper',
  apiKey: 'PKE2EPAPER0001',
  secret: 'e2e-paper-secret-0001',
} as const;

/**
 * Points the shell stand-in at the engine stand-in and stores one active paper account with a key pair, as
 * a start after connecting that account would find it: the record under "trading_accounts" in the
 * configuration (with any further configuration keys given) and its keys in the protected store.
 */
export function seedPaperAccount(
  shell: FakeShellHost,
  engine: EngineSubstitute,
  config: Record<string, unknown> = {},
): void {
  shell.handle('get_backend_port', () => engine.port);
  const record = storedPaperAccount({ id: paperAccount.id, name: paperAccount.name });
  const stored = JSON.parse(shell.configFolder.get('app_config.json') ?? '{}') as Record<string, unknown>;
  shell.configFolder.set('app_config.json', JSON.stringify({ ...stored, ...config, trading_accounts: [record] }));
  shell.secrets.set(`trading_account:${paperAccount.id}:api_key`, paperAccount.apiKey);
  shell.secrets.set(`trading_account:${paperAccount.id}:secret`, paperAccount.secret);
}

/** The page's storage entry of a workspace folder linked in an earlier session. */
export const linkedWorkspaceFolder = (root: string): Record<string, string> => ({
  'orvantelix-ide-workspace-root-path': root,
});

/**
 * Leaves a session of the demo user as an earlier sign-in would have: the token in the protected store, the
 * record without it in the page's storage (written from /support, which needs no user), beside any further
 * storage entries an earlier session would have left. Gives the token.
 */
export async function storeDemoSession(
  page: Page,
  shell: FakeShellHost,
  remote: RemoteSubstitute,
  storage: Readonly<Record<string, string>> = {},
): Promise<string> {
  const { token, user } = await remote.openSession();
  shell.secrets.set('session_token', token);
  const stored: Record<string, unknown> = { ...user };
  delete stored.token;
  await page.goto('/support');
  // Written before any signed-in page runs: a running workspace saves its own state over entries changed
  // behind its back, sooner or later depending on the machine's speed.
  await page.evaluate(
    ([record, entries]) => {
      localStorage.setItem('userData', JSON.stringify(record));
      for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
    },
    [stored, storage] as const,
  );
  return token;
}

/** Starts signed in as the demo user, as a restart after an earlier sign-in would. */
export async function startSignedIn(
  page: Page,
  shell: FakeShellHost,
  remote: RemoteSubstitute,
  path = '/',
  beforeStart: () => void = () => undefined,
  storage: Readonly<Record<string, string>> = {},
) {
  await storeDemoSession(page, shell, remote, storage);
  // The first page has asked for its start-up links before the test changes them.
  await expect.poll(() => shell.callsOf('plugin:deep-link|get_current').length).toBeGreaterThan(0);
  beforeStart();
  await page.goto(path);
  await expect(page.getByRole('navigation')).toBeVisible();
}
