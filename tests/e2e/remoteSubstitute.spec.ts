import { readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { startRemoteSubstitute, type RemoteSubstitute } from '../../substitutes/remote/launch';
import { withTempFolder } from '../support/tempFolder';
import { expect, test } from './fixtures';

// The remote-service stand-in as the page's own fetch sees it: every call is preflighted (JSON content
// type, session header), so the stand-in must answer CORS for the page's origin and only for it.

test.describe('remote stand-in from a page', () => {
  let remote: RemoteSubstitute;

  test.beforeAll(async ({ site }) => {
    remote = await startRemoteSubstitute({ env: { ORV_REMOTE_ALLOWED_ORIGINS: new URL(site).origin } });
  });
  test.afterAll(async () => {
    await remote?.stop();
  });

  test('answers the page origin with the session header and records client-log posts', async ({ page, site }) => {
    await remote.reset();
    const { token } = await remote.openSession();
    await page.goto('/');
    const result = await page.evaluate(
      async ({ base, token }) => {
        const symbols = await fetch(`${base}/api/v1/misc/all_symbols`, {
          headers: { 'Content-Type': 'application/json', Authorization: token },
        });
        const log = await fetch(`${base}/api/v1/misc/log`, {
          method: 'POST',
          headers: { 'Content-Type': 'application/json' },
          body: JSON.stringify({ error: 'Client connected', errorType: 'AppLifecycle', logLevel: 'info' }),
        });
        return { status: symbols.status, symbols: (await symbols.json()) as string[], logStatus: log.status };
      },
      { base: remote.url, token },
    );
    expect(result.status).toBe(200);
    expect(result.symbols).toContain('fundamentals/AAPL.json.gz');
    expect(result.logStatus).toBe(200);
    const [post] = await remote.logPosts();
    expect(post?.body).toEqual({ error: 'Client connected', errorType: 'AppLifecycle', logLevel: 'info' });
    expect(post?.headers.origin).toBe(new URL(site).origin);
  });

  test('is refused to an origin it does not allow', async ({ page }) => {
    const other = await startRemoteSubstitute();
    try {
      await page.goto('/');
      const outcome = await page.evaluate(async (base) => {
        try {
          await fetch(`${base}/api/v1/misc/all_symbols`, { headers: { 'Content-Type': 'application/json' } });
          return 'answered';
        } catch (err) {
          return (err as Error).name;
        }
      }, other.url);
      expect(outcome).toBe('TypeError');
    } finally {
      await other.stop();
    }
  });
});

test('with a state file, users and sessions outlive a restart of the stand-in', async () => {
  await withTempFolder('orv-remote-state-', async (folder) => {
    const stateFile = path.join(folder, 'state.json');
    const accepted = async (remote: RemoteSubstitute, token: string) =>
      (await fetch(`${remote.url}/api/v1/misc/macro`, { headers: { Authorization: token } })).status;

    const first = await startRemoteSubstitute({ stateFile });
    let port = 0;
    let token = '';
    try {
      port = first.port;
      ({ token } = await first.openSession());
      expect(await accepted(first, token)).toBe(200);
    } finally {
      await first.stop();
    }
    expect(statSync(stateFile).mode & 0o777).toBe(0o600);
    expect(readFileSync(stateFile, 'utf8')).not.toContain('demo-password');

    const second = await startRemoteSubstitute({ port, stateFile });
    try {
      expect(await accepted(second, token)).toBe(200);
      const login = await fetch(`${second.url}/api/v1/auth/login`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ email: 'demo@orvantelix.test', password: 'demo-password' }),
      });
      expect(login.status).toBe(200);
    } finally {
      await second.stop();
    }

    // Without the file a restart forgets the session, as before.
    const third = await startRemoteSubstitute();
    try {
      expect(await accepted(third, token)).toBe(401);
    } finally {
      await third.stop();
    }
  });
});
