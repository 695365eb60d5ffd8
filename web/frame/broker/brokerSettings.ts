// Facts about the broker that the interface depends on. Each can be replaced by a build setting.

const env = import.meta.env;

function setting(value: string | undefined, fallback: string): string {
  const text = (value ?? '').trim();
  return text !== '' ? text : fallback;
}

export interface BrokerSettings {
  /** First letters of the broker's key ids for paper trading. */
  paperKeyPrefix: string;
  /** First letters of the broker's key ids for live trading. */
  liveKeyPrefix: string;
  /** The domain under which the broker serves its OAuth sign-in page. */
  oauthDomain: string;
}

export const brokerSettings: BrokerSettings = {
  paperKeyPrefix: setting(env.VITE_BROKER_PAPER_KEY_PREFIX, 'PK'),
  liveKeyPrefix: setting(env.VITE_BROKER_LIVE_KEY_PREFIX, 'AK'),
  oauthDomain: setting(env.VITE_BROKER_OAUTH_DOMAIN, 'alpaca.markets').toLowerCase(),
};
