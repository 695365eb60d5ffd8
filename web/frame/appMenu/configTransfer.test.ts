import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  exportAppConfigWith as exportAppConfig,
  exportFileName,
  importAppConfigWith as importAppConfig,
  type ConfigTransferDeps,
} from './configTransfer';

function harness(files: Record<string, string> = {}, chosen: string | null = '/home/u/config.json') {
  const config: Record<string, unknown> = { trading_accounts: [{ id: 'A1' }], ui: { theme: 'dark' } };
  const alerts: string[] = [];
  const deps: ConfigTransferDeps = {
    getAll: () => ({ ...config }),
    merge: vi.fn(async (values: Record<string, unknown>) => {
      Object.assign(config, values);
    }),
    saveDialog: vi.fn(async () => chosen),
    openDialog: vi.fn(async () => chosen),
    writeTextFile: vi.fn(async (path: string, text: string) => {
      files[path] = text;
    }),
    readTextFile: vi.fn(async (path: string) => {
      const text = files[path];
      if (text === undefined) throw `read ${path}: No such file or directory`;
      return text;
    }),
    alert: (message) => alerts.push(message),
    reload: vi.fn(),
    now: () => new Date('2026-03-01T22:30:00Z'),
  };
  return { deps, config, alerts, files };
}

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

describe('exportAppConfig', () => {
  it('writes the configuration with two-space indentation under a dated default name', async () => {
    const { deps, alerts, files } = harness();
    await exportAppConfig(deps);
    expect(deps.saveDialog).toHaveBeenCalledWith({
      defaultPath: 'Orvantelix-config-2026-03-01.json',
      filters: [{ name: 'JSON', extensions: ['json'] }],
    });
    expect(files['/home/u/config.json']).toBe(
      '{\n  "trading_accounts": [\n    {\n      "id": "A1"\n    }\n  ],\n  "ui": {\n    "theme": "dark"\n  }\n}',
    );
    expect(alerts).toEqual(['Configuration exported successfully!']);
  });

  it('names the file by the UTC date', () => {
    // Shortly after local midnight east of UTC it is still the previous day in UTC.
    expect(exportFileName(new Date('2026-03-02T00:30:00+02:00'))).toBe('Orvantelix-config-2026-03-01.json');
  });

  it('does nothing when the dialog is cancelled, and alerts a failure', async () => {
    const cancelled = harness({}, null);
    await exportAppConfig(cancelled.deps);
    expect(cancelled.deps.writeTextFile).not.toHaveBeenCalled();
    expect(cancelled.alerts).toEqual([]);

    const failing = harness();
    failing.deps.writeTextFile = async () => {
      throw 'write /home/u/config.json: Permission denied';
    };
    await exportAppConfig(failing.deps);
    expect(failing.alerts).toEqual(['Failed to export config: write /home/u/config.json: Permission denied']);
  });
});

describe('importAppConfig', () => {
  it('merges the top-level keys, then alerts and reloads', async () => {
    const { deps, config, alerts } = harness({ '/home/u/config.json': '{"trading_accounts": [], "extra": 1}' });
    await importAppConfig(deps);
    expect(deps.openDialog).toHaveBeenCalledWith({ filters: [{ name: 'JSON', extensions: ['json'] }] });
    expect(config).toEqual({ trading_accounts: [], ui: { theme: 'dark' }, extra: 1 });
    expect(alerts).toEqual(['Configuration imported successfully! Refreshing app now.']);
    expect(deps.reload).toHaveBeenCalledTimes(1);
    expect(console.log).toHaveBeenCalledWith('Config imported successfully:', ['trading_accounts', 'extra']);
  });

  it('still writes an empty object', async () => {
    const { deps } = harness({ '/home/u/config.json': '{}' });
    await importAppConfig(deps);
    expect(deps.merge).toHaveBeenCalledWith({});
    expect(deps.reload).toHaveBeenCalled();
  });

  it.each([
    ['null', 'Failed to import config: Invalid config file format'],
    ['42', 'Failed to import config: Invalid config file format'],
    ['"text"', 'Failed to import config: Invalid config file format'],
    ['[{"a":1}]', 'Failed to import config: Invalid config file format'],
  ])('refuses %s', async (text, message) => {
    const { deps, config, alerts } = harness({ '/home/u/config.json': text });
    const before = { ...config };
    await importAppConfig(deps);
    expect(alerts).toEqual([message]);
    expect(config).toEqual(before);
    expect(deps.merge).not.toHaveBeenCalled();
    expect(deps.reload).not.toHaveBeenCalled();
  });

  it('alerts the parser message for a file that is not JSON, and a failed write', async () => {
    const broken = harness({ '/home/u/config.json': '{oops' });
    await importAppConfig(broken.deps);
    expect(broken.alerts[0]).toMatch(/^Failed to import config: .*JSON/);

    const refused = harness({ '/home/u/config.json': '{"a":1}' });
    refused.deps.merge = async () => {
      throw new Error('disk full');
    };
    await importAppConfig(refused.deps);
    expect(refused.alerts).toEqual(['Failed to import config: disk full']);
    expect(refused.deps.reload).not.toHaveBeenCalled();
  });

  it('changes nothing when the dialog is cancelled', async () => {
    const { deps, alerts } = harness({}, null);
    await importAppConfig(deps);
    expect(deps.readTextFile).not.toHaveBeenCalled();
    expect(alerts).toEqual([]);
  });
});
