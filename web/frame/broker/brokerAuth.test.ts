import { describe, expect, it, vi } from 'vitest';
import { isPaperAccount } from './brokerAccount';
import { createBrokerCredentials } from './brokerAuth';
import type { BrokerTokenAnswer } from './brokerOAuth';

describe('isPaperAccount', () => {
  it.each([
    { key: '  PKABCDEF', account: undefined, paper: true },
    { key: 'AKABCDEF', account: undefined, paper: false },
    { key: ' AKABCDEF ', account: undefined, paper: false },
    { key: 'XXABCDEF', account: undefined, paper: true },
    { key: 'akabcdef', account: undefined, paper: true },
    { key: undefined, account: undefined, paper: true },
    { key: 42, account: {}, paper: true },
    { key: 'PKABCDEF', account: { alpacaPaper: false }, paper: false },
    { key: 'AKABCDEF', account: { alpacaPaper: true }, paper: true },
    { key: 'AKABCDEF', account: { alpacaPaper: 'yes' }, paper: false },
  ])('$key with $account -> $paper', ({ key, account, paper }) => {
    expect(isPaperAccount(key, account)).toBe(paper);
  });

  it('takes the prefixes from the settings', () => {
    const settings = { paperKeyPrefix: 'TT', liveKeyPrefix: 'LL', oauthDomain: 'broker.test' };
    expect(isPaperAccount('LL123', undefined, settings)).toBe(false);
    expect(isPaperAccount('AK123', undefined, settings)).toBe(true);
  });
});

describe('broker credentials', () => {
  const oauthAccount = { alpaca_auth: 'oauth', zv_oauth_link_id: 'link-1', apiKey: '', secret: '' };

  function credentials(answer: BrokerTokenAnswer) {
    const fetchBrokerToken = vi.fn(async () => answer);
    return { fetchBrokerToken, ...createBrokerCredentials(fetchBrokerToken) };
  }

  it('uses the key pair for an account without OAuth', async () => {
    const c = credentials({ success: true, oauth_token: 't', paper: true });
    await expect(c.resolveBrokerAuth({ alpaca_auth: 'api_key', apiKey: 'AKX', secret: 's' })).resolves.toEqual({
      mode: 'apiKey',
      paper: false,
    });
    await expect(c.brokerWireCredentials({ apiKey: 'AKX', secret: 's' })).resolves.toEqual({
      alpacaWire: { api_key: 'AKX', secret: 's' },
      paper: false,
    });
    expect(c.fetchBrokerToken).not.toHaveBeenCalled();
  });

  it('prefers keys on the wire even for an OAuth account', async () => {
    const c = credentials({ success: true, oauth_token: 't', paper: false });
    await expect(c.brokerWireCredentials({ ...oauthAccount, apiKey: 'PKX', secret: 's' })).resolves.toEqual({
      alpacaWire: { api_key: 'PKX', secret: 's' },
      paper: true,
    });
    expect(c.fetchBrokerToken).not.toHaveBeenCalled();
  });

  it('asks for a fresh token for an OAuth account every time', async () => {
    const c = credentials({ success: true, oauth_token: 'tok-1', paper: false });
    await expect(c.resolveBrokerAuth(oauthAccount)).resolves.toEqual({ mode: 'oauth', paper: false, oauthToken: 'tok-1' });
    await expect(c.getOAuthBrokerToken(oauthAccount)).resolves.toEqual({ oauthToken: 'tok-1', oauthPaper: false });
    await expect(c.brokerWireCredentials(oauthAccount)).resolves.toEqual({
      alpacaWire: { oauth_token: 'tok-1' },
      paper: false,
    });
    expect(c.fetchBrokerToken).toHaveBeenCalledTimes(3);
    expect(c.fetchBrokerToken).toHaveBeenCalledWith('link-1');
  });

  it('keeps the account paper flag when the token answer has none', async () => {
    const c = credentials({ success: true, oauth_token: 'tok', paper: undefined });
    await expect(c.resolveBrokerAuth({ ...oauthAccount, alpacaPaper: false })).resolves.toMatchObject({ paper: false });
    await expect(c.resolveBrokerAuth(oauthAccount)).resolves.toMatchObject({ paper: true });
  });

  it('fails with the token error, or the fixed text when there is none', async () => {
    await expect(
      credentials({ success: false, error: 'Sign in is required.' }).resolveBrokerAuth(oauthAccount),
    ).rejects.toThrow('Sign in is required.');
    await expect(credentials({ success: false, error: '' }).brokerWireCredentials(oauthAccount)).rejects.toThrow(
      'Could not get OAuth broker token.',
    );
  });

  it('treats an OAuth account without a link id as a key-pair account', async () => {
    const c = credentials({ success: true, oauth_token: 'tok', paper: true });
    const account = { alpaca_auth: 'oauth', apiKey: '', secret: '' };
    await expect(c.resolveBrokerAuth(account)).resolves.toEqual({ mode: 'apiKey', paper: true });
    await expect(c.getOAuthBrokerToken(account)).resolves.toBeUndefined();
    await expect(c.brokerWireCredentials(account)).rejects.toThrow('Could not get OAuth broker token.');
    expect(c.fetchBrokerToken).not.toHaveBeenCalled();
  });
});
