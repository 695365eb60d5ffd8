// @vitest-environment node
// One publish of an OAuth account against both stand-ins: the order history the engine stand-in was seeded
// with (legs, equal fill times, a fill without a time) read through the OAuth routes, a broker token per read,
// and a payload the remote stand-in accepts.

import { afterAll, beforeAll, expect, it, vi } from 'vitest';
import { startPublishStandIns, type PublishStandIns } from './testing/publishStandIns';
import { unusableFillsText } from './publishMatching';

let standIns: PublishStandIns;

beforeAll(async () => {
  standIns = await startPublishStandIns();
}, 90_000);
afterAll(async () => {
  await standIns?.stop();
});

const fill = (id: string, side: string, qty: string, price: string, at?: string) => ({
  id,
  side,
  symbol: 'msft ',
  filled_qty: qty,
  filled_avg_price: price,
  ...(at === undefined ? {} : { filled_at: at }),
});

it('reads the seeded history through the OAuth routes and publishes its trades', async () => {
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  const { engine, remote, sent, frame, publisher, sharing } = standIns;
  const token = await standIns.signIn();
  const link = await standIns.oauthLink(token);
  await engine.seedOrderHistory({ oauth: true, paper: true }, [
    fill('o-b', 'buy', '2', '50', '2026-02-02T15:00:00Z'),
    // Only the legs fill; the two share one time, so the id that sorts first closes first.
    {
      id: 'o-p',
      filled_qty: '2',
      legs: [
        fill('o-s2', 'sell', '1', '55', '2026-02-03T15:00:00Z'),
        fill('o-s1', 'sell', '1', '52', '2026-02-03T15:00:00Z'),
      ],
    },
    // Without a time the sell is left out (stamped "now" it would be published again every day).
    fill('o-late', 'sell', '1', '58'),
    fill('o-b2', 'buy', '1', '56', '2026-02-04T15:00:00Z'),
  ]);
  await frame.addTradingAccount(
    { id: 'oauth-publish', broker: 'Alpaca', alpacaPaper: true },
    { name: 'OAuth Publish', alpacaAuth: 'oauth', zvOauthLinkId: link },
  );
  expect(await sharing.patchSharing({ external_account_id: 'oauth-publish', publishing_enabled: true })).toMatchObject({
    success: true,
  });
  const [account] = await frame.loadTradingAccounts({ forceReload: true });
  sent.length = 0;

  const published = await publisher.publishAccount({ ...account!, trading_publish: { publishing_enabled: true } });
  expect(published).toEqual({ success: true });

  const paths = sent.map((address) => new URL(address).pathname).sort();
  expect(paths).toEqual([
    '/api/v1/alpaca/oauth/broker-token',
    '/api/v1/alpaca/oauth/broker-token',
    '/api/v1/alpaca/oauth/broker-token',
    '/api/v1/trading/publish',
    '/dashboard-overview-oauth',
    '/open-orders-oauth',
    '/order-history-oauth',
  ]);
  const [publish] = (await remote.trading()).publishes;
  expect(publish?.payload.closed_trades).toEqual([
    expect.objectContaining({ external_id: 'o-s1', symbol: 'MSFT', side: 'SELL', lots: 1, open_price: 50, pnl: 2 }),
    expect.objectContaining({ external_id: 'o-s2', side: 'SELL', lots: 1, open_price: 50, pnl: 5 }),
  ]);
  expect(warn).toHaveBeenCalledWith(unusableFillsText, 'o-late');
  const [stored] = await frame.loadTradingAccounts({ forceReload: true });
  expect(stored?.trading_publish).toMatchObject({
    publishing_enabled: true,
    last_publish_local_date: sharing.localDateStamp(),
    last_synced_at: expect.any(String),
  });
});
