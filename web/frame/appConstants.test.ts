import { afterEach, describe, expect, it, vi } from 'vitest';
import { resolveRemoteServerBaseUrl } from './appConstants';

const fallback = 'https://api.example.test';

describe('resolveRemoteServerBaseUrl', () => {
  it.each([
    ['no override', '', fallback],
    ['blank override', ' \t\n ', fallback],
    ['override', 'https://staging.example.test', 'https://staging.example.test'],
    ['override with surrounding blanks', '  https://staging.example.test \n', 'https://staging.example.test'],
    ['override with trailing slash', 'https://staging.example.test/', 'https://staging.example.test'],
  ])('%s', (_, override, expected) => {
    expect(resolveRemoteServerBaseUrl(override, fallback)).toBe(expected);
  });

  it('trims the default too', () => {
    expect(resolveRemoteServerBaseUrl('', ' https://api.example.test/ ')).toBe(fallback);
  });
});

describe('build settings', () => {
  afterEach(() => {
    vi.unstubAllEnvs();
    vi.unstubAllGlobals();
    vi.resetModules();
  });

  async function constantsWith(settings: Record<string, string>) {
    for (const [name, value] of Object.entries(settings)) vi.stubEnv(name, value);
    vi.resetModules();
    return import('./appConstants');
  }

  it('uses the built-in default without settings', async () => {
    const c = await constantsWith({ VITE_DEFAULT_REMOTE_SERVER_URL: '', VITE_REMOTE_SERVER_URL: '' });
    expect(c.remoteServerUrlOverride).toBe('');
    expect(c.remoteServerBaseUrl).toBe(c.defaultRemoteServerUrl);
    expect(c.defaultRemoteServerUrl).toMatch(/^https:\/\//);
  });

  it('sends remote calls to the trimmed override', async () => {
    const c = await constantsWith({
      VITE_DEFAULT_REMOTE_SERVER_URL: 'https://default.example.test',
      VITE_REMOTE_SERVER_URL: '  https://override.example.test  ',
    });
    expect(c.remoteServerUrlOverride).toBe('https://override.example.test');
    expect(c.remoteServerBaseUrl).toBe('https://override.example.test');
  });

  it('falls back to the configured default when the override is blank', async () => {
    const c = await constantsWith({
      VITE_DEFAULT_REMOTE_SERVER_URL: 'https://default.example.test',
      VITE_REMOTE_SERVER_URL: '   ',
    });
    expect(c.remoteServerBaseUrl).toBe('https://default.example.test');
  });

  it('takes the address the desktop host hands to an automation run before the built one', async () => {
    vi.stubGlobal('__ORVANTELIX_REMOTE_SERVER_URL__', 'http://127.0.0.1:8790');
    const c = await constantsWith({
      VITE_DEFAULT_REMOTE_SERVER_URL: 'https://default.example.test',
      VITE_REMOTE_SERVER_URL: 'https://override.example.test',
    });
    expect(c.remoteServerBaseUrl).toBe('http://127.0.0.1:8790');
  });

  it('ignores a host value that is not a text', async () => {
    vi.stubGlobal('__ORVANTELIX_REMOTE_SERVER_URL__', 42);
    const c = await constantsWith({
      VITE_DEFAULT_REMOTE_SERVER_URL: 'https://default.example.test',
      VITE_REMOTE_SERVER_URL: '',
    });
    expect(c.remoteServerBaseUrl).toBe('https://default.example.test');
  });
});
