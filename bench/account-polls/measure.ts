// The dialog-open poll's tick, as the page runs it every 1200 ms while the connect dialog is open: a forced
// reload of the trading accounts from a 5 MB app_config.json (the assistant's chats make it that large), the
// key pairs from the protected store (already known after the first read), and the fingerprint compared.

import { AppConfigStore } from '../../web/frame/config/appConfigStore';
import { createMemoryFileService } from '../../web/frame/config/configFiles';
import { createMemorySecretStore } from '../../web/frame/secrets/secretStore';
import { createTradingAccounts } from '../../web/frame/store/tradingAccounts';
import { DialogOpenPoll } from '../../web/account/oauthConnection';
import { accountsFingerprint } from '../../web/account/tradingAccountsModel';
import { figureLine, median } from '../support/figures';
import { measure } from '../support/timing';

declare const test: (name: string, fn: () => void | Promise<void>) => void;

const CONFIG_BYTES = 5 * 1024 * 1024;
const TARGET_MS = 50;

function largeConfig(): string {
  const accounts = Array.from({ length: 4 }, (_, i) => ({
    id: `acct-${i}`,
    name: `Account ${i}`,
    broker: 'Alpaca',
    alpaca_auth: i === 3 ? 'oauth' : 'api_key',
    is_default: i === 0,
    torvane_active: i === 0,
    account_number: `PA00000${i}`,
    cash: '100000',
    buying_power: '200000',
    status: 'ACTIVE',
    added_at: '2026-01-01T00:00:00.000Z',
  }));
  const messages: { id: string; role: string; content: string }[] = [];
  const chats = { chats: [{ id: 'chat-1', title: 'Long chat', messages }] };
  let size = 0;
  for (let i = 0; size < CONFIG_BYTES; i++) {
    const content = `Message ${i}: ${'the strategy buys on a crossover and sells on the reverse; '.repeat(20)}`;
    messages.push({ id: `m-${i}`, role: i % 2 ? 'assistant' : 'user', content });
    size += content.length + 40;
  }
  return JSON.stringify({ trading_accounts: accounts, orvantelixAiChats: chats, theme: 'dark' });
}

test('account polls', async () => {
  const text = largeConfig();
  const files = createMemoryFileService({ 'app_config.json': text });
  const secrets = createMemorySecretStore(
    Object.fromEntries(
      [0, 1, 2].flatMap((i) => [
        [`trading_account:acct-${i}:api_key`, `PKBENCH0000${i}`],
        [`trading_account:acct-${i}:secret`, `bench-secret-${i}`],
      ]),
    ),
  );
  const store = createTradingAccounts({ config: new AppConfigStore(files), secrets });
  const load = () => store.loadTradingAccounts({ forceReload: true });
  let changes = 0;
  const poll = new DialogOpenPoll(load, () => (changes += 1));
  poll.snapshotOf(await load());

  // The store logs each load to the console; the test runner's console (captured and sent between processes)
  // costs far more than a web view's, so it is muted while measuring.
  const log = console.log;
  console.log = () => undefined;
  const times = await measure(30, () => poll.tick());
  console.log = log;
  if (changes !== 0) throw new Error('the unchanged list was taken for a change');
  const name = `dialog-poll tick, ${(text.length / 1024 / 1024).toFixed(1)} MB app_config.json`;
  console.log(figureLine(name, times, { limit: TARGET_MS, goal: 'target', digits: 2, width: 52 }));
  console.log = () => undefined;
  const fingerprintTimes = await measure(200, async () => void accountsFingerprint(await store.loadTradingAccounts()));
  console.log = log;
  console.log(
    'of which: load without reading the file + fingerprint'.padEnd(52) + ` median ${median(fingerprintTimes).toFixed(3)} ms`,
  );
});
