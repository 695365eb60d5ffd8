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

// `make run` restarts the stand-in on every run: a paper account connected in an earlier run must still get its
// broker token, or the program shows the account with nothing in it.
test('with a state file, a connected paper account outlives a restart of the stand-in', async () => {
  await withTempFolder('orv-remote-links-', async (folder) => {
    const stateFile = path.join(folder, 'state.json');
    const brokerToken = async (remote: RemoteSubstitute, token: string, linkId: string) => {
      const res = await fetch(`${remote.url}/api/v1/alpaca/oauth/broker-token?link_id=${linkId}`, {
        headers: { Authorization: token },
      });
      return { status: res.status, body: (await res.json()) as { oauth_token?: string; paper?: boolean } };
    };

    const first = await startRemoteSubstitute({ stateFile });
    let port = 0;
    let token = '';
    let linkId = '';
    try {
      port = first.port;
      ({ token } = await first.openSession());
      const started = await fetch(`${first.url}/api/v1/alpaca/oauth/start`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', Authorization: token },
        body: JSON.stringify({ return_url: 'orvantelix://oauth', connection_label: 'Kept', env: 'paper' }),
      });
      const { authorizeUrl } = (await started.json()) as { authorizeUrl: string };
      const state = new URL(authorizeUrl).searchParams.get('state') ?? '';
      const back = await fetch(`${first.url}/api/v1/alpaca/oauth/callback?code=c&state=${state}`, { redirect: 'manual' });
      expect(back.status).toBe(302);
      const pending = await fetch(`${first.url}/api/v1/alpaca/oauth/pending-account`, { headers: { Authorization: token } });
      linkId = ((await pending.json()) as { link_id: string }).link_id;
      expect((await brokerToken(first, token, linkId)).status).toBe(200);
    } finally {
      await first.stop();
    }

    const second = await startRemoteSubstitute({ port, stateFile });
    try {
      const kept = await brokerToken(second, token, linkId);
      expect(kept.status).toBe(200);
      expect(kept.body.paper).toBe(true);
      expect(kept.body.oauth_token).toMatch(/^stand-in-/);
    } finally {
      await second.stop();
    }
  });
});

// A local run connects a paper account through the stand-in's own approval page: its buttons send the browser
// through the same callback route the broker would, back to the return address with the result.
test.describe('the approval page of a local run', () => {
  let remote: RemoteSubstitute;
  let token = '';

  test.beforeAll(async () => {
    remote = await startRemoteSubstitute({ env: { ORV_REMOTE_OAUTH_OWN_APPROVAL: '1' } });
  });
  test.afterAll(async () => {
    await remote?.stop();
  });
  test.beforeEach(async () => {
    await remote.oauthReset();
    ({ token } = await remote.openSession());
  });

  /** Starts a sign-in as the program does; the return address is a page of the stand-in, so the browser lands. */
  async function start(env: 'paper' | 'live', label = 'My paper'): Promise<string> {
    const res = await fetch(`${remote.url}/api/v1/alpaca/oauth/start`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: token },
      body: JSON.stringify({ return_url: `${remote.url}/__test__/outbox?back=1`, connection_label: label, env }),
    });
    expect(res.status).toBe(200);
    return ((await res.json()) as { authorizeUrl: string }).authorizeUrl;
  }

  const pending = async () =>
    fetch(`${remote.url}/api/v1/alpaca/oauth/pending-account`, { headers: { Authorization: token } });

  test('points the authorize address at itself and approves a paper account with a click', async ({ page }) => {
    const address = new URL(await start('paper'));
    expect(`${address.origin}${address.pathname}`).toBe(`${remote.url}/oauth/authorize`);
    expect(address.searchParams.get('redirect_uri')).toBe(`${remote.url}/api/v1/alpaca/oauth/callback`);

    await page.goto(address.toString());
    await expect(page.getByRole('heading', { name: 'Connect your Alpaca account' })).toBeVisible();
    await expect(page.getByText('Paper account', { exact: true })).toBeVisible();
    await page.getByRole('button', { name: 'Approve' }).click();
    await page.waitForURL(/alpaca_oauth=success/);
    expect(new URL(page.url()).searchParams.get('back')).toBe('1');

    const answer = (await (await pending()).json()) as { success: boolean; account: { account_number: string } };
    expect(answer.success).toBe(true);
    expect(answer.account.account_number).toMatch(/^PA/);
    // The request is answered: a second decision on it is refused and connects nothing more.
    await page.goto(address.toString());
    await expect(page.getByRole('heading', { name: 'This sign-in request is no longer open' })).toBeVisible();
  });

  test('Deny returns with the error and leaves nothing pending', async ({ page }) => {
    await page.goto(await start('paper'));
    await page.getByRole('button', { name: 'Deny' }).click();
    await page.waitForURL(/alpaca_oauth=error/);
    expect(new URL(page.url()).searchParams.get('alpaca_oauth_reason')).toBe('The request was denied.');
    expect((await pending()).status).toBe(204);
  });

  test('a live request can only be denied; a label is shown as text; a forged decision is refused', async ({ page }) => {
    const address = await start('live', '<b>mine</b>');
    await page.goto(address);
    await expect(page.getByText('Live account', { exact: true })).toBeVisible();
    await expect(page.getByText('<b>mine</b>')).toBeVisible();
    await expect(page.getByRole('button', { name: 'Approve' })).toHaveCount(0);

    const state = new URL(address).searchParams.get('state') ?? '';
    const post = (body: string) =>
      fetch(`${remote.url}/oauth/authorize`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
        body,
        redirect: 'manual',
      });
    expect((await post(`state=${state}&decision=approve`)).status).toBe(400);
    expect((await post('state=unknown&decision=approve')).status).toBe(400);
    expect((await post(`state=${state}&decision=maybe`)).status).toBe(400);
    expect((await pending()).status).toBe(204);
    const denied = await post(`state=${state}&decision=deny`);
    expect(denied.status).toBe(303);
    expect(denied.headers.get('location')).toContain(`${remote.url}/api/v1/alpaca/oauth/callback?`);
  });
});
