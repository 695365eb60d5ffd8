import { describe, expect, it } from 'vitest';
import { createBrowserShell } from '../shell';
import { createMemoryFileService, createShellConfigFiles, isTemporaryOf, writeTextAtomic } from './configFiles';

describe('the configuration folder through the shell', () => {
  it('names every file relative to the configuration folder', async () => {
    const shell = createBrowserShell();
    for (const key of ['mkdir', 'write_text_file', 'rename', 'remove']) shell.handle(`plugin:fs|${key}`, () => null);
    shell.handle('plugin:fs|exists', () => true);
    shell.handle('plugin:fs|read_text_file', () => '{}');
    const files = createShellConfigFiles((key, args) => shell.invoke(key, args));

    await files.ensureDir();
    expect(await files.exists('app_config.json')).toBe(true);
    expect(await files.readText('app_config.json')).toBe('{}');
    await files.writeText('a.tmp', 'x');
    await files.rename('a.tmp', 'a.json');
    await files.remove('a.tmp');
    expect(shell.calls).toEqual([
      { key: 'plugin:fs|mkdir', args: { path: '', baseDir: 'AppConfig', recursive: true } },
      { key: 'plugin:fs|exists', args: { path: 'app_config.json', baseDir: 'AppConfig' } },
      { key: 'plugin:fs|read_text_file', args: { path: 'app_config.json', baseDir: 'AppConfig' } },
      { key: 'plugin:fs|write_text_file', args: { path: 'a.tmp', baseDir: 'AppConfig', contents: 'x' } },
      {
        key: 'plugin:fs|rename',
        args: { oldPath: 'a.tmp', oldPathBaseDir: 'AppConfig', newPath: 'a.json', newPathBaseDir: 'AppConfig' },
      },
      { key: 'plugin:fs|remove', args: { path: 'a.tmp', baseDir: 'AppConfig' } },
    ]);
  });
});

describe('writeTextAtomic', () => {
  it('replaces the file through a temporary file and leaves nothing else behind', async () => {
    const files = createMemoryFileService({ 'f.json': 'old' });
    const written: string[] = [];
    const writeText = files.writeText.bind(files);
    files.writeText = async (name, text) => {
      written.push(name);
      await writeText(name, text);
    };
    await writeTextAtomic(files, 'f.json', 'new');
    expect(written).toEqual([expect.stringMatching(/^f\.json\.tmp-[a-z0-9]+$/)]);
    expect(Object.fromEntries(files.files)).toEqual({ 'f.json': 'new' });
  });
});

describe('isTemporaryOf', () => {
  it.each([
    ['f.json.tmp-lq3k9a1x2b', true],
    ['f.json.tmp-', true],
    ['f.json.tmp-a.tmp-b', true],
    ['f.json.lq3k9a1x2b.tmp', true],
    ['f.json.lq3k9a1x2b.tmp.tmp-0a1b2c3d4e', true],
    ['f.json', false],
    ['f.json.tmp', false],
    ['f.jsonx.tmp-a', false],
    ['g.json.tmp-a', false],
    ['f.json.corrupt-2025.json', false],
    ['f.json.a.b.tmp', false],
  ])('%s: %s', (candidate, expected) => {
    expect(isTemporaryOf('f.json', candidate)).toBe(expected);
  });
});

describe('listing the configuration folder through the shell', () => {
  it('names only its files', async () => {
    const shell = createBrowserShell();
    shell.handle('plugin:fs|read_dir', () => [
      { name: 'app_config.json', isDirectory: false, isFile: true, isSymlink: false },
      { name: 'logs', isDirectory: true, isFile: false, isSymlink: false },
      { name: 'linked.json.tmp-a', isDirectory: false, isFile: false, isSymlink: true },
      { name: 'app_config.json.tmp-a', isDirectory: false, isFile: true, isSymlink: false },
    ]);
    const files = createShellConfigFiles((key, args) => shell.invoke(key, args));
    expect(await files.list()).toEqual(['app_config.json', 'app_config.json.tmp-a']);
    expect(shell.calls).toEqual([{ key: 'plugin:fs|read_dir', args: { path: '', baseDir: 'AppConfig' } }]);
  });
});
